// Growth accepted on purpose: the lines "Groesse-akzeptiert: TARGET +SIZE
// REASON" (or "Size-accepted:") of commit messages, and the same lines
// without their key as the accepted notes keep them. Pure: reads texts,
// tells nothing.
#ifndef MURVELIN_ACCEPTED_H
#define MURVELIN_ACCEPTED_H

#include <cstdint>
#include <string>
#include <vector>

#include "words/words.h"

namespace murvelin {

// One accepted growth: the target, the bytes it may grow by, why, and
// the commit that says so (as given to read_trailers).
struct accepted_growth {
    std::string target;
    std::uint64_t bytes = 0;
    std::string reason;
    std::string commit;
};

// A line with the key that says too little: its commit, the line as
// written and what is wrong with it.
struct bad_trailer {
    std::string commit;
    std::string line;
    word why; // accept_no_target, accept_bad_size, accept_no_reason
};

struct trailers {
    std::vector<accepted_growth> accepted; // in the order found
    std::vector<bad_trailer> bad;
};

// The trailers of messages: "COMMIT\0MESSAGE\0" repeated (git log
// --format=%H%x00%B%x00). Every line of a message that starts with one
// of the keys counts, wherever it stands (a squash merge lists its
// commits' messages in its body); the key is matched without regard to
// case, as git matches trailer keys.
trailers read_trailers(const std::string &messages);

// What follows the key: "TARGET +SIZE REASON" with SIZE as --max takes
// it; false with why set where it is not.
bool read_accepted(const std::string &text, accepted_growth &out, word &why);

// An accepted growth as a note keeps it: "fw +2048 USB-Stack".
std::string accepted_line(const accepted_growth &a);

// The growth accepted for target: the sum of every trailer naming it
// (each commit accepts its own share), a trailer repeated word for word
// counted once (a squash merge copies its commits' lines), at most
// UINT64_MAX; 0 for none.
std::uint64_t accepted_for(const std::vector<accepted_growth> &all,
                           const std::string &target);

// The reasons of the trailers accepted_for counts, joined by "; ".
std::string reasons_for(const std::vector<accepted_growth> &all,
                        const std::string &target);

} // namespace murvelin

#endif
