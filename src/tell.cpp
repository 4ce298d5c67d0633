/*
 * Writes messages to standard error piece by piece; tell_cause ends its line with the words
 * cause_text finds for an errno value.
 */
#include "tell.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void tell(const char *before, const char *name, const char *after)
{
    std::fflush(stdout);
    std::fputs(before, stderr);
    if (name != nullptr)
        std::fputs(name, stderr);
    std::fputs(after, stderr);
}

void tell_cause(const char *what, const char *name, int err)
{
    std::fflush(stdout);
    // Unlike in tell, name must not be nullptr here: it goes straight to %s.
    std::fprintf(stderr, "\n%s %s: %s\n", what, name, cause_text(err));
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
    // Guarded because not every platform's errno.h defines it.
    case ELOOP:
        return "zu viele symbolische Links";
#endif
    case EROFS:
        return "Dateisystem nur lesbar";
    default:
        // The library may reuse this buffer, so use the text before the next strerror call.
        return std::strerror(err);
    }
}
