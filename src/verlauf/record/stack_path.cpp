/*
 * Turns a stack result's worst case into a list of steps, writes them as a tab-separated listing
 * beside the build's log and reads them back for reports and notes. Saving runs from deepest_path
 * through path_listing_text to the file; both ways back, from the file and from a block noted on a
 * commit, parse with read_path_listing. The entry in the header ties a listing to one log entry:
 * path_of and noted_path_text give a path only where the two texts are equal, so a listing left
 * from another build counts as none.
 */
#include "verlauf/record/stack_path.h"

#include <cstring>

#include "platform/platform.h"
#include "util/numbers.h"
#include "verlauf/history/history.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/record/record.h"
#include "verlauf/record/symbol_listing.h"
#include "verlauf/render/compare_stack.h"
#include "verlauf/render/stack_report.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

// A path is a few dozen lines: one far larger is none.
constexpr std::int64_t max_path_size = std::int64_t{1} << 20;

// Writer and reader share these words: read_path_listing compares the last field with the word of
// the step it chose, so a new step_how needs its word both here and in that choice.
const char *how_name(step_how h)
{
    return h == step_how::tail        ? "tail"
           : h == step_how::interrupt ? "interrupt"
                                      : "call";
}

// root indexes r.roots, and each step's fn indexes r.program.fns. Steps are appended, so the order
// of the calls is the order in the listing.
void add_root(const stack_result &r, std::size_t root,
              std::vector<kept_step> &out)
{
    for (const path_step &s : r.roots[root].path) {
        const stack_fn &f = r.program.fns[s.fn];
        out.push_back({f.name, f.file, from_name(s.from), s.frame,
                       s.tail ? step_how::tail : step_how::call});
    }
}

// The text of the listing beside log where it is a regular file; none
// (untold) else.
std::optional<std::string> read_beside(const std::string &log)
{
    std::string name = path_listing_path(log);
    // Looked at before opening, so that a folder or a pipe of that name is passed over unopened.
    if (kind_of(name.c_str()) != file_kind::regular)
        return std::nullopt;
    int err = 0;
    std::FILE *fp = open_to_read(name.c_str(), "rb", err);
    if (fp == nullptr)
        return std::nullopt;
    std::string text;
    bool ok = read_small_file(fp, max_path_size, text);
    std::fclose(fp);
    return ok ? std::optional(text) : std::nullopt;
}

} // namespace

std::string path_listing_path(const std::string &log)
{
    // The number of characters to drop: 12 for ".groesse.log", which leaves "build/fw.stapel" of
    // "build/fw.stapel.groesse.log".
    std::size_t end = log_ending(log);
    return log.substr(0, log.size() - end) + ".pfad";
}

std::vector<kept_step> deepest_path(const stack_result &r)
{
    const stack_worst &w = r.worst;
    std::vector<kept_step> out;
    if (!w.bytes)
        return out;
    if (w.has_entry)
        add_root(r, w.entry, out);
    std::vector<std::size_t> handlers;
    // Levels replace the single worst handler: each adds its own, as a higher level can interrupt
    // a lower one and both then lie on the stack.
    if (w.levels.empty() && w.has_handler)
        handlers.push_back(w.handler);
    for (const level_worst &l : w.levels)
        handlers.push_back(l.root);
    for (std::size_t h : handlers) {
        // Each handler costs an exception frame before its own path. The step stays nameless, as
        // read_path_listing demands of an interrupt.
        out.push_back({"", "", "-", w.exception_frame, step_how::interrupt});
        add_root(r, h, out);
    }
    return out;
}

std::string path_listing_text(const std::vector<kept_step> &steps,
                              const std::string &entry)
{
    // With no steps, as for a result without a bound, this header line is the whole listing; it
    // reads back as a valid path of no steps.
    std::string s = std::string(path_start) + "1\t";
    put_listing_field(s, entry);
    s += "\n";
    for (const kept_step &k : steps) {
        put_listing_field(s, k.name);
        s += "\t" + std::to_string(k.frame) + "\t";
        put_listing_field(s, k.from);
        s += "\t";
        put_listing_field(s, k.file);
        s += std::string("\t") + how_name(k.how) + "\n";
    }
    return s;
}

bool read_path_listing(const std::string &text, std::vector<kept_step> &out,
                       std::string &entry, std::string &why)
{
    out.clear();
    const std::size_t start = std::strlen(path_start);
    std::size_t at = text.find('\n');
    std::vector<std::string> f;
    if (text.compare(0, start, path_start) != 0 || at == std::string::npos) {
        // The parameter text hides the function of that name, hence the namespace in the call.
        why = murvelin::text(word::stk_no_path);
        return false;
    }
    if (text.compare(start, 2, "1\t") != 0) {
        why = murvelin::text(word::stk_path_version);
        return false;
    }
    // The tab matched just above puts the line end at start + 2 or later, so the length cannot
    // wrap below zero.
    if (!split_listing_line(text.substr(start + 2, at - start - 2), f) ||
        f.size() != 1) {
        why = murvelin::text(word::stk_no_path);
        return false;
    }
    entry = f[0];
    std::size_t line = 1;
    for (++at; at < text.size(); ++line) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            why = format<word::stk_path_line_open>(line + 1);
            return false;
        }
        kept_step k;
        bool fit = split_listing_line(text.substr(at, end - at), f) &&
                   f.size() == 5 &&
                   read_number(f[1].data(), f[1].size(), 10, k.frame);
        // An unknown word falls to call here and is caught below: "jump" becomes call, whose word
        // "call" differs from "jump", so the line is foreign. fit is tested first, since f may
        // have fewer than five fields.
        k.how = fit && f[4] == "tail"        ? step_how::tail
                : fit && f[4] == "interrupt" ? step_how::interrupt
                                             : step_how::call;
        // Only an interrupt has no name.
        if (!fit || (f[4] != how_name(k.how)) ||
            f[0].empty() != (k.how == step_how::interrupt)) {
            why = format<word::stk_path_line_foreign>(line + 1);
            return false;
        }
        k.name = f[0];
        k.from = f[2];
        k.file = f[3];
        out.push_back(std::move(k));
        at = end + 1;
    }
    return true;
}

bool save_path_listing(const std::string &log, const stack_result &r,
                       const std::string &entry)
{
    std::string name = path_listing_path(log);
    return may_replace(name.c_str(), path_start,
                       text(word::stk_no_path).data()) &&
           save_text(name.c_str(), path_listing_text(deepest_path(r), entry));
}

std::optional<std::string> path_of_build(const std::string &log)
{
    std::optional<std::string> text = read_beside(log);
    std::optional<log_entry> last = last_log_entry(log);
    // The listing is parsed only to test that it is whole and of the last entry; what goes back is
    // its text, escapes included.
    if (!text || !last ||
        !path_of(*text, entry_text(last->bytes, date_text(*last)).text))
        return std::nullopt;
    return text;
}

std::vector<path_frame> shown_path(const std::vector<kept_step> &steps)
{
    std::vector<path_frame> out;
    out.reserve(steps.size());
    for (const kept_step &k : steps)
        out.push_back({k.name, k.frame});
    return out;
}

std::optional<std::vector<path_frame>> path_of(const std::string &text,
                                               const std::string &entry)
{
    std::vector<kept_step> steps;
    std::string at;
    std::string why;
    // Damage and another build's entry look alike to the caller: why is dropped and nothing is
    // told.
    if (!read_path_listing(text, steps, at, why) || at != entry)
        return std::nullopt;
    return shown_path(steps);
}

bool of_stack(const std::string &name)
{
    const std::string end = ".stapel";
    // The strict > turns down a bare ".stapel", which has no name before the ending.
    return name.size() > end.size() &&
           name.compare(name.size() - end.size(), end.size(), end) == 0;
}

bool stack_grew(const target &t)
{
    return t.before && t.after && *t.after > *t.before && of_stack(t.name);
}

std::string kept_path_text(const std::string &name, const std::string &log)
{
    std::optional<std::vector<path_frame>> path;
    if (of_stack(name))
        path = kept_path(log);
    return path ? format<word::stk_page_path>(path_plain(*path).c_str()) : "";
}

std::string noted_path_text(const std::string &name, const std::string &commit,
                            const std::optional<std::string> &block,
                            const std::string &entry)
{
    std::vector<kept_step> steps;
    std::string at;
    std::string why;
    if (!block || !of_stack(name))
        return "";
    // Damage is told before the entries are compared, as a damaged block has no entry to rely on;
    // a block of another build is passed over silently.
    if (!read_path_listing(*block, steps, at, why)) {
        say<word::stk_noted_path>(name.c_str(), commit.c_str(), why.c_str());
        return "";
    }
    if (at != entry)
        return "";
    return format<word::stk_page_path>(path_plain(shown_path(steps)).c_str());
}

std::optional<std::vector<path_frame>> kept_path(const std::string &log)
{
    std::optional<std::string> text = path_of_build(log);
    // path_of_build has already matched the listing with the log; the log is read again for the
    // entry, and if one was added in between, path_of finds them unequal and gives none.
    std::optional<log_entry> last = last_log_entry(log);
    if (!text || !last)
        return std::nullopt;
    return path_of(*text, entry_text(last->bytes, date_text(*last)).text);
}

} // namespace murvelin
