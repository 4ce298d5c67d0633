// What the ways of writing notes share: the lines of a note that are no
// entry, told a few times and then counted; random waits apart from other
// runs'; and the work refs a change is made on before it is moved onto
// the notes.
#ifndef MURVELIN_NOTE_WORK_H
#define MURVELIN_NOTE_WORK_H

#include <cstdint>
#include <string>
#include <vector>

#include "verlauf/git/notes.h"

namespace murvelin {

// Lines of the notes that are no entry, named up to ten times in a run;
// the rest counted in one closing line.
struct bad_lines {
    std::uint64_t count = 0;
};

// The note's lines; each that is no entry told (or counted in bad).
std::vector<note_line> read_note(const std::string &note,
                                 const std::string &commit, bad_lines &bad);

// The closing line for the lines past the ten named, where there are any.
void tell_more_bad(const bad_lines &bad);

// Random waits apart from other runs': the clock and a stack address,
// which differs between processes. Not secret.
struct jitter {
    std::uint64_t state;
};

jitter make_jitter();

// A number below n.
unsigned below(jitter &j, unsigned n);

// A work ref of this run's own, beside the notes: every change is made
// there and then moved onto the notes ref only if nobody moved it meantime.
std::string work_ref(const char *what, jitter &j);

} // namespace murvelin

#endif
