// Messages on standard error: the causes and warnings that the console text
// on standard output leaves out.
#ifndef MURVELIN_TELL_H
#define MURVELIN_TELL_H

#include <cstdarg>

namespace murvelin {

#ifdef __MINGW_PRINTF_FORMAT
#define MURVELIN_PRINTF __MINGW_PRINTF_FORMAT
#else
#define MURVELIN_PRINTF printf
#endif

// Formats a message to standard error; file names go in as %s arguments,
// never as the format. Standard output is flushed first, so that both
// streams sent to one file keep the order of the run.
void tell(const char *format, ...)
    __attribute__((format(MURVELIN_PRINTF, 1, 2)));

// tell with a va_list, after "PROGRAM: ".
void tell_list(const char *program, const char *format, std::va_list args);

// "\nWHAT NAME: CAUSE\n", the cause of errno value err in the language of
// the run.
void tell_cause(const char *what, const char *name, int err);

// A cause of our own beside errno's: a file that ended before the size it
// had when its reading began (rewritten meanwhile).
constexpr int err_shortened = -1;

// The text for the causes a user meets when opening a file, and
// for err_shortened; the system's own text for any other.
const char *cause_text(int err);

} // namespace murvelin

#endif
