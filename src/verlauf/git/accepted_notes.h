// Growth accepted on purpose, as git holds it: the trailers of a range of
// commits read through git log, and the accepted growth a gate noted with
// a build under refs/notes/murvelin-akzeptiert (a line per target, "fw
// +2048 USB-Stack"), beside the size notes so that their readers see no
// line they do not know.
#ifndef MURVELIN_ACCEPTED_NOTES_H
#define MURVELIN_ACCEPTED_NOTES_H

#include <map>
#include <string>
#include <vector>

#include "verlauf/git/notes.h"
#include "verlauf/judge/accepted.h"

namespace murvelin {

constexpr char accepted_ref[] = "refs/notes/murvelin-akzeptiert";

// The trailers of the commits from the merge base of HEAD and rev (a
// word git may take) to HEAD, those that say too little told; false
// (told) on trouble.
bool trailers_since_merge_base(const char *rev, trailers &out);

// What a gate notes with the build of head (a full id): the trailers of
// the commits since head's last noted first-parent ancestor (of the 50
// before it; none noted: head's own), those naming a target of entries,
// in place of the lines of those targets noted before (a gate per target
// keeps the others'). Trailers that say too little are told. false (told)
// on trouble.
bool note_accepted_since(const std::string &head,
                         const std::vector<noted_entry> &entries);

// The accepted growth noted for each commit (a full id), in its lines'
// order; empty where none was noted.
std::map<std::string, std::vector<accepted_growth>> noted_accepted();

// Each trailer that says too little, on standard error.
void tell_bad_trailers(const std::vector<bad_trailer> &bad);

} // namespace murvelin

#endif
