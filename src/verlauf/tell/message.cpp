/*
 * Hands the texts that say has checked against their arguments to tell_list, together with the
 * program's name.
 */
#include "verlauf/tell/message.h"

#include <cstdarg>

namespace murvelin {

void say_list(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    tell_list(program_name, format, args);
    va_end(args);
}

void say_cause(const char *name, int err)
{
    say<word::name_cause>(name, cause_text(err));
}

void tell_usage(const char *what, const char *value)
{
    // A null value must not reach the %s of a text, so it takes the text without one.
    if (value != nullptr)
        say<word::usage_with_value>(what, value, program_name);
    else
        say<word::usage_plain>(what, program_name);
}

int usage_error(const char *what, const char *value)
{
    tell_usage(what, value);
    return exit_trouble;
}

} // namespace murvelin
