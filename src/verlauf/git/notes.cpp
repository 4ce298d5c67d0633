/*
 * Turns note texts into records and back, for two formats: notes with one entry a line, and notes
 * made of blocks under a "ziel: " line. Parsing drops what it cannot read, so a text rebuilt from
 * parsed records holds only valid lines or blocks. The rebuilding functions work alike: they
 * collect the targets being replaced, copy the others in their old order, then append the new
 * ones. Where two records compete for a target, the date in the entry decides.
 */
#include "verlauf/git/notes.h"

#include <cstring>
#include <set>

#include "verlauf/git/git_names.h"
#include "verlauf/record/build_print.h"
#include "verlauf/record/shares_listing.h"
#include "verlauf/record/stack_path.h"
#include "verlauf/record/symbol_listing.h"

namespace murvelin {

parsed_note parse_note(const std::string &note)
{
    parsed_note p;
    std::size_t number = 0;
    for (std::size_t at = 0; at < note.size();) {
        std::size_t end = note.find('\n', at);
        if (end == std::string::npos)
            end = note.size();
        std::string line = note.substr(at, end - at);
        at = end + 1;
        // Empty lines are counted too, so a number in bad is the line's place in the note as it
        // stands.
        ++number;
        if (line.empty())
            continue;
        // The first ": " splits the line, so a target cannot contain one. In "fw: 31004, Byte,
        // ..." colon is 2 and the entry starts at 4.
        std::size_t colon = line.find(": ");
        log_entry e{};
        if (colon == std::string::npos ||
            !safe_target_name(line.substr(0, colon)) ||
            !read_entry(line.c_str() + colon + 2, line.size() - colon - 2, e)) {
            p.bad.push_back(number);
            continue;
        }
        p.lines.push_back({line.substr(0, colon), line.substr(colon + 2), e});
    }
    return p;
}

bool later(const note_line &b, const note_line &a)
{
    std::int64_t tb = entry_seconds(b.read);
    std::int64_t ta = entry_seconds(a.read);
    // The tie on the text makes the choice independent of line order: two merged notes give the
    // same winner whichever came first.
    return tb > ta || (tb == ta && b.entry > a.entry);
}

// The result points into lines and is valid only while that vector is unchanged. Of identical
// lines the first is kept.
const note_line *line_of(const std::vector<note_line> &lines,
                         const std::string &target)
{
    const note_line *found = nullptr;
    for (const note_line &l : lines)
        if (l.target == target && (found == nullptr || later(l, *found)))
            found = &l;
    return found;
}

std::string one_line_per_target(const std::vector<note_line> &lines)
{
    std::string text;
    std::set<std::string> done;
    for (const note_line &l : lines)
        if (done.insert(l.target).second) {
            // The target's first appearance fixes its place in the text, but the entry may come
            // from a line further down.
            const note_line *latest = line_of(lines, l.target);
            text.append(l.target).append(": ").append(latest->entry) += '\n';
        }
    return text;
}

std::string with_entries(const std::vector<note_line> &lines,
                         const std::vector<noted_entry> &entries)
{
    std::set<std::string> replaced;
    for (const noted_entry &e : entries)
        replaced.insert(e.first);
    std::string text;
    // All lines of a replaced target go, duplicates from a merge included. Its new entry therefore
    // stands at the end, not in the old line's place.
    for (const note_line &l : lines)
        if (replaced.count(l.target) == 0)
            text.append(l.target).append(": ").append(l.entry) += '\n';
    for (const noted_entry &e : entries)
        text.append(e.first).append(": ").append(e.second) += '\n';
    return text;
}

// Works line by line and holds back empty lines until a non-empty one follows. "\n\na  \n\n\nb"
// becomes "a\n\nb\n".
std::string cleaned_note(const std::string &text)
{
    std::string out;
    bool empty_before = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        // git's own blanks: space, tab, the line ends (not \v nor \f).
        std::size_t last = end;
        auto blank = [](char c) {
            return c == ' ' || c == '\t' || c == '\r' || c == '\n';
        };
        while (last > at && blank(text[last - 1]))
            --last;
        if (last > at) {
            // One newline stands for the whole run of empty lines. It is written only between two
            // texts, so leading runs vanish here and trailing ones never reach this point.
            if (empty_before && !out.empty())
                out += '\n';
            out.append(text, at, last - at) += '\n';
            empty_before = false;
        } else
            empty_before = true;
        at = end + 1;
    }
    return out;
}

namespace {

const char block_head[] = "ziel: ";

// The entry in a listing's header ("# murvelin-symbole 1<TAB>ENTRY"), of
// the symbols' or the shares', a stack path's ("# murvelin-stapel
// 1<TAB>ENTRY") or a fingerprint's, each noted as a block of its own.
bool listing_entry(const std::string &text, log_entry &e)
{
    std::size_t end = text.find('\n');
    std::string head = text.substr(0, end);
    std::size_t tab = head.find('\t');
    bool path = head.compare(0, std::strlen(path_start), path_start) == 0;
    // The tab test must come before read_entry: with no tab found, tab + 1 would wrap round to 0
    // and the whole header would be read as an entry.
    return (path ||
            head.compare(0, std::strlen(listing_start), listing_start) == 0 ||
            head.compare(0, std::strlen(shares_start), shares_start) == 0 ||
            head.compare(0, std::strlen(print_start), print_start) == 0) &&
           tab != std::string::npos &&
           read_entry(head.c_str() + tab + 1, head.size() - tab - 1, e);
}

} // namespace

std::vector<listing_block> parse_symbol_note(const std::string &note)
{
    std::vector<listing_block> blocks;
    std::size_t at = 0;
    while (at < note.size()) {
        std::size_t end = note.find('\n', at);
        if (end == std::string::npos)
            end = note.size();
        std::string line = note.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, sizeof block_head - 1, block_head) != 0)
            continue; // a line of no block: passed over
        // The block runs to the next "ziel: " line; a listing's lines
        // begin with a size or its header's "#".
        std::size_t next = at;
        // Steps from line start to line start, so a "ziel: " in the middle of a listing's line
        // does not end the block.
        while (next < note.size() &&
               note.compare(next, sizeof block_head - 1, block_head) != 0) {
            std::size_t e = note.find('\n', next);
            next = e == std::string::npos ? note.size() : e + 1;
        }
        // If the head line ends the note without a newline, at is one past the size, where substr
        // would throw; it is clamped and the text stays empty. An empty text has no header, so
        // such a block is then dropped.
        listing_block b{line.substr(sizeof block_head - 1),
                        note.substr(at < note.size() ? at : note.size(),
                                    next > at ? next - at : 0)};
        log_entry e{};
        if (safe_target_name(b.target) && listing_entry(b.text, e))
            blocks.push_back(std::move(b));
        // next is the start of the following head line or the end of the note, so no block is
        // skipped, even after a rejected one.
        at = next;
    }
    return blocks;
}

std::string with_blocks(const std::vector<listing_block> &note,
                        const std::vector<listing_block> &blocks)
{
    std::set<std::string> replaced;
    for (const listing_block &b : blocks)
        replaced.insert(b.target);
    std::string text;
    auto put = [&text](const listing_block &b) {
        text.append(block_head).append(b.target) += '\n';
        text += b.text;
        // Without this newline the next "ziel: " would be glued to the listing's last line, and
        // parse_symbol_note would read both blocks as one.
        if (!b.text.empty() && b.text.back() != '\n')
            text += '\n';
    };
    for (const listing_block &b : note)
        if (replaced.count(b.target) == 0)
            put(b);
    for (const listing_block &b : blocks)
        put(b);
    return text;
}

std::string merged_symbol_notes(const std::string &a, const std::string &b)
{
    std::vector<listing_block> ours = parse_symbol_note(a);
    std::vector<listing_block> later_ones;
    for (const listing_block &t : parse_symbol_note(b)) {
        // A target that a does not have keeps this true, so its block is taken over from b.
        bool wins = true;
        for (const listing_block &o : ours) {
            log_entry eo{};
            log_entry et{};
            if (o.target == t.target && listing_entry(o.text, eo) &&
                listing_entry(t.text, et))
                wins = entry_seconds(et) > entry_seconds(eo);
        }
        if (wins)
            later_ones.push_back(t);
    }
    return with_blocks(ours, later_ones);
}

} // namespace murvelin
