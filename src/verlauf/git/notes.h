// The text of a size note: one line per target, "fw: 31004, Byte, Tue Dec
// 22 14:30:01 2026". Pure: reads and writes note texts, tells nothing.
#ifndef MURVELIN_NOTES_H
#define MURVELIN_NOTES_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "log/usage_log.h"

namespace murvelin {

struct note_line {
    std::string target, entry;
    log_entry read;
};

struct parsed_note {
    std::vector<note_line> lines;
    std::vector<std::size_t> bad; // numbers (from 1) of lines that are none
};

// The note's lines; empty lines are passed over, other lines that are no
// "target: entry" are named in bad.
parsed_note parse_note(const std::string &note);

// Where a merge left two lines of one target, the later entry counts; of
// equal dates, the greater line.
bool later(const note_line &b, const note_line &a);

// A target's line in a note, the later of two; nullptr where it has none.
const note_line *line_of(const std::vector<note_line> &lines,
                         const std::string &target);

// The note's text with one line per target (the later entry), in the
// order the targets first appear.
std::string one_line_per_target(const std::vector<note_line> &lines);

// The text as git stores a note's message given to `git notes add`: the
// blanks at each line's end and the empty lines at either end taken off,
// empty lines between collapsed into one, every line ended by a newline.
std::string cleaned_note(const std::string &text);

// A target and its entry, "fw" and "31004, Byte, Tue Dec 22 14:30:01 2026".
using noted_entry = std::pair<std::string, std::string>;

// The note's text with each target's line replaced by its entry (targets
// the note did not have added last, in the order given).
std::string with_entries(const std::vector<note_line> &lines,
                         const std::vector<noted_entry> &entries);

// The symbols' note of a commit (refs/notes/murvelin-symbole): a block per
// target, its line "ziel: NAME" and then its listing as the gate wrote it
// (headed by the build's entry); its fingerprint is the block of
// "NAME.fingerabdruck", headed as well.
struct listing_block {
    std::string target, text; // text: the listing, its header first
};

// The note's blocks; a block whose target is no name, or whose listing has
// no header, is left out.
std::vector<listing_block> parse_symbol_note(const std::string &note);

// The note's text with each of blocks in place of its target's.
std::string with_blocks(const std::vector<listing_block> &note,
                        const std::vector<listing_block> &blocks);

// Of two notes of one commit, for each target the block of the later
// build (by its listing's entry; of equal ones, a's).
std::string merged_symbol_notes(const std::string &a, const std::string &b);

} // namespace murvelin

#endif
