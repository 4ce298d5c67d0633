#include "verlauf/tell/message.h"

#include <cstdarg>

namespace murvelin {

void say(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    tell_list(program_name, format, args);
    va_end(args);
}

void say_cause(const char *name, int err)
{
    say("%s: %s\n", name, cause_text(err));
}

void tell_usage(const char *what, const char *value)
{
    if (value != nullptr)
        say("%s: '%s'\n'%s --help' zeigt die Optionen.\n", what, value,
            program_name);
    else
        say("%s\n'%s --help' zeigt die Optionen.\n", what, program_name);
}

int usage_error(const char *what, const char *value)
{
    tell_usage(what, value);
    return exit_trouble;
}

} // namespace murvelin
