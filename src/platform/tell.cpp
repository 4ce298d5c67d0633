/*
 * Writes messages to standard error with the printf family; for a failed file operation,
 * tell_cause takes the wording from cause_text and prints it through tell.
 */
#include "platform/tell.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "words/words.h"

namespace murvelin {

void tell(const char *format, ...)
{
    std::fflush(stdout);
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// Uses up args: the caller still owes va_end and cannot read the list again.
void tell_list(const char *program, const char *format, std::va_list args)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: ", program);
    std::vfprintf(stderr, format, args);
}

void tell_cause(const char *what, const char *name, int err)
{
    tell("\n%s %s: %s\n", what, name, cause_text(err));
}

const char *cause_text(int err)
{
    switch (err) {
    case ENOENT:
        // Printed with %s by tell_cause, so the word's text must end in a null character.
        return text(word::cause_enoent).data();
    case EACCES:
    case EPERM:
        return text(word::cause_eacces).data();
    case EISDIR:
        return text(word::cause_eisdir).data();
    case ENOMEM:
        return text(word::cause_enomem).data();
    case ENAMETOOLONG:
        return text(word::cause_enametoolong).data();
#ifdef ELOOP
    case ELOOP:
        return text(word::cause_eloop).data();
#endif
    case EROFS:
        return text(word::cause_erofs).data();
    // At -1 it cannot meet an errno value, which is positive.
    case err_shortened:
        return text(word::cause_shortened).data();
    default:
        // The next strerror call may overwrite this text.
        return std::strerror(err);
    }
}

} // namespace murvelin
