// What may be handed to git: revisions, remotes and target names are
// checked before git starts, so that none is an option in disguise
// (--upload-pack=...), git syntax, or a transport that runs a command.
#ifndef MURVELIN_GIT_NAMES_H
#define MURVELIN_GIT_NAMES_H

#include <string>

namespace murvelin {

// A revision: not empty, no leading '-', nothing outside the characters of
// ref names (letters, digits, and . _ / - @ : + ~), no "..", no "@{".
bool safe_git_word(const char *s);

// A remote: a remote's name, a path, a URL of https, http, ssh, git or
// file, or an scp-like user@host:path; never a transport helper (fd::0,
// ext::..., any X::) nor a URL of another scheme, which git would hand to
// a helper program of that name.
bool safe_remote(const char *s);

// A target's name in a note line: as a revision, without ':' and '~'.
bool safe_target_name(const std::string &s);

} // namespace murvelin

#endif
