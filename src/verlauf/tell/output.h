// Standard output as a report goes to it, for every mode alike: once it
// fails, no more is formatted, but the run goes on to its chart and its
// verdict. A reader that went away (| head) is no failure to tell; a
// closed or full standard output is.
#ifndef MURVELIN_OUTPUT_H
#define MURVELIN_OUTPUT_H

namespace murvelin {

struct output {
    bool failed = false;
    int error = 0;
};

// Notes a failure of standard output so far.
void check(output &out);

// Flushes standard output and tells its failure, if it is one to tell:
// true when the run must end with exit_trouble.
bool output_failed(output &out, bool stdout_closed);

} // namespace murvelin

#endif
