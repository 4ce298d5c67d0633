/*
 * Turns a note's text, one "target: entry" to a line, into parsed lines and back into text.
 * Parsing keeps repeated targets and reports unreadable lines by number. Of a target's several
 * lines line_of picks the latest, which one_line_per_target writes out; with_entries instead drops
 * them all where it is given a new entry.
 */
#include "verlauf/store/notes.h"

#include <set>

#include "verlauf/store/git_names.h"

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
        // Blank lines count too, so that the numbers in bad match the note's own lines.
        ++number;
        if (line.empty())
            continue;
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
    // Equal times fall back to comparing the text, so the choice does not depend on the lines'
    // order.
    return tb > ta || (tb == ta && b.entry > a.entry);
}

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
    // A target's first line sets its place, its latest the entry written there.
    for (const note_line &l : lines)
        if (done.insert(l.target).second) {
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
    // Lines of other targets stay as they are, repeats included; the new entries follow in the
    // order given.
    for (const note_line &l : lines)
        if (replaced.count(l.target) == 0)
            text.append(l.target).append(": ").append(l.entry) += '\n';
    for (const noted_entry &e : entries)
        text.append(e.first).append(": ").append(e.second) += '\n';
    return text;
}

} // namespace murvelin
