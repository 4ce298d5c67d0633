/*
 * Accepts a word only if its characters are all on a short list and no forbidden sequence occurs;
 * revisions, remotes and target names share that pass, and remotes then have their scheme checked.
 */
#include "verlauf/git/git_names.h"

#include <cstring>

namespace murvelin {

namespace {

bool allowed(char c, bool in_target)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (c >= '0' && c <= '9'))
        return true;
    // strchr also finds the terminating '\0', so c must not be one; the loop in safe stops before
    // it.
    return std::strchr(in_target ? "._/-@+" : "._/-@:+~", c) != nullptr;
}

bool safe(const char *s, bool in_target)
{
    if (*s == '\0' || *s == '-' || std::strstr(s, "..") != nullptr ||
        std::strstr(s, "@{") != nullptr)
        return false;
    for (; *s != '\0'; ++s)
        if (!allowed(*s, in_target))
            return false;
    return true;
}

} // namespace

bool safe_git_word(const char *s)
{
    return safe(s, false);
}

bool safe_remote(const char *s)
{
    if (!safe(s, false) || std::strstr(s, "::") != nullptr)
        return false;
    const char *scheme_end = std::strstr(s, "://");
    if (scheme_end == nullptr)
        return true; // a name, a path, or user@host:path
    auto n = static_cast<std::size_t>(scheme_end - s);
    // Length and letters must both match: "http" is not taken for "https", and "HTTP" is refused.
    for (const char *known : {"https", "http", "ssh", "git", "file"})
        if (std::strlen(known) == n && std::strncmp(s, known, n) == 0)
            return true;
    return false;
}

bool safe_target_name(const std::string &s)
{
    return safe(s.c_str(), true);
}

} // namespace murvelin
