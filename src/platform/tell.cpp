/*
 * Formats messages straight to stderr and keeps no state of its own; an error number passes
 * through cause_text into tell, which prints it as one message.
 */
#include "platform/tell.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace murvelin {

void tell(const char *format, ...)
{
    std::fflush(stdout);
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void tell_list(const char *program, const char *format, std::va_list args)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: ", program);
    // This uses up args: the caller, who started the list, still has to end it with va_end and
    // must not read from it again.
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
        return "Datei oder Verzeichnis nicht vorhanden";
    case EACCES:
    case EPERM:
        return "Zugriff verweigert";
    case EISDIR:
        return "ist ein Verzeichnis";
    case ENOMEM:
        return "nicht genug Speicher";
    case ENAMETOOLONG:
        return "Name zu lang";
#ifdef ELOOP
    case ELOOP:
        return "zu viele symbolische Links";
#endif
    case EROFS:
        return "Dateisystem nur lesbar";
    case err_shortened:
        return "beim Lesen gekuerzt (neu geschrieben?)";
    default:
        // The text may lie in storage that a later strerror call overwrites, so use it at once, as
        // tell_cause does.
        return std::strerror(err);
    }
}

} // namespace murvelin
