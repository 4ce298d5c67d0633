// The stack's deepest path kept beside its log, STEM.stapel.pfad, so that
// a comparison finds the base's as it finds the base's log:
//
//   # murvelin-stapel 1<TAB>1040, Byte, Sun Jan  3 02:30:00 2027
//   _sniprintf_r<TAB>128<TAB>code<TAB><TAB>call
//   _svfprintf_r<TAB>152<TAB>code<TAB><TAB>call
//   <TAB>36<TAB>-<TAB><TAB>interrupt
//   USART1_IRQHandler<TAB>8<TAB>ci<TAB><TAB>call
//   cmd_b<TAB>0<TAB>ci<TAB>app.c<TAB>call
//
// name, its own frame, where the frame came from (ci, su, code, target
// file), a static's file, and how it was reached: call, tail (a tail call:
// its caller's frame is gone) or interrupt (the exception frame, no name;
// the handler's path follows). The deepest entry's path comes first, then
// each level's deepest handler's. Tab, line end and backslash in a field
// as \t, \n, \\. The header names the format's version and the entry of
// the stack's log.
#ifndef MURVELIN_STACK_PATH_H
#define MURVELIN_STACK_PATH_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stack/stack_worst.h"
#include "verlauf/judge/compare.h"

namespace murvelin {

// The header's start: a file that begins so is a path listing.
constexpr const char *path_start = "# murvelin-stapel ";

// The listing beside a stack's log: "build/fw.stapel.groesse.log" gives
// "build/fw.stapel.pfad".
std::string path_listing_path(const std::string &log);

enum class step_how { call, tail, interrupt };

struct kept_step {
    std::string name, file, from;
    std::uint64_t frame = 0;
    step_how how = step_how::call;
};

// The deepest path of the program's worst case (none where it has no
// bound).
std::vector<kept_step> deepest_path(const stack_result &r);

// The listing of steps for the build whose entry is entry.
std::string path_listing_text(const std::vector<kept_step> &steps,
                              const std::string &entry);

// The listing's steps and the entry of its build; false, with why in the
// language of the run, where text is none.
bool read_path_listing(const std::string &text, std::vector<kept_step> &out,
                       std::string &entry, std::string &why);

// The listing of r written beside log for the entry: whole or not at all,
// never over a file that is no listing (told).
bool save_path_listing(const std::string &log, const stack_result &r,
                       const std::string &entry);

// The text of the listing beside log where it is of the log's last build
// (for the notes); none where there is no such listing.
std::optional<std::string> path_of_build(const std::string &log);

// The path as a report shows it: each function and its frame, an
// interrupt's frame with no name.
std::vector<path_frame> shown_path(const std::vector<kept_step> &steps);

// The steps of text where it is a listing of the build of entry; none
// else.
std::optional<std::vector<path_frame>> path_of(const std::string &text,
                                               const std::string &entry);

// Whether name is a stack's target ("app.stapel").
bool of_stack(const std::string &name);

// Whether t is a stack's target ("app.stapel") whose worst case grew.
bool stack_grew(const target &t);

// The path beside the log of target name, where it is a stack's and the
// path is of the log's last build, for people ("tiefster Pfad: main (48)
// > ..."); "" else.
std::string kept_path_text(const std::string &name, const std::string &log);

// The path of target name noted on commit as block (none where the note
// has none), for people as kept_path_text; "" where it is of another
// build than entry's. A damaged block is told and shows nothing.
std::string noted_path_text(const std::string &name, const std::string &commit,
                            const std::optional<std::string> &block,
                            const std::string &entry);

// The steps beside log where they are of its last build; none else.
std::optional<std::vector<path_frame>> kept_path(const std::string &log);

} // namespace murvelin

#endif
