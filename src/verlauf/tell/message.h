// How murvelin-verlauf speaks and ends.
//
// One convention for every failure, as OpenBSD's tools have it: the
// function that meets the failure tells it at once, on standard error
// after the program's name ("murvelin-verlauf: fw.log: Zugriff
// verweigert"), and returns false (or exit_trouble) to its caller, which
// tells nothing more and passes the failure on.
#ifndef MURVELIN_MESSAGE_H
#define MURVELIN_MESSAGE_H

#include "platform/tell.h"
#include "words/words.h"

namespace murvelin {

// Exit status: all well, the size judged above --max (or a target grew
// too much), usage or I/O trouble.
constexpr int exit_ok = 0, exit_over = 1, exit_trouble = 2;

constexpr char program_name[] = "murvelin-verlauf";

// Text k of the table with its arguments, checked against them: an error
// or a warning on standard error after the program's name.
void say_list(const char *format, ...);
template <word k, class... A> void say(A... args)
{
    static_assert(fits<A...>(german<k>()), "the arguments fit the text");
    say_list(text(k).data(), args...);
}

// "NAME: CAUSE", the cause of errno value err in the language of the run.
void say_cause(const char *name, int err);

// A usage error: what, the value in quotes if there is one, and where help
// is. usage_error tells it and gives the status to end with.
void tell_usage(const char *what, const char *value);
int usage_error(const char *what, const char *value);

} // namespace murvelin

#endif
