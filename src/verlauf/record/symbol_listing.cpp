/*
 * Turns a build's symbols into tab-separated text, reads that text back, and compares two builds
 * through it. listing_text and read_listing are the two halves of the format and have to change
 * together; both rely on the escaping in put_listing_field and split_listing_line. From disk, a
 * listing passes through load_listing and read_whole to read_listing. The comparisons take it
 * through listing_of_log, which also checks its header entry against the log's last entry, and
 * then let changes_into diff the two symbol lists. There, false means a failed read, while an
 * absent or stale listing returns true with a reason in missing, so callers test both.
 */
#include "verlauf/record/symbol_listing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "platform/platform.h"
#include "util/numbers.h"
#include "verlauf/judge/compare.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/record/record.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

// A listing is a few MiB for the largest firmware: one far larger is none.
constexpr std::int64_t max_listing_size = std::int64_t{64} << 20;

// The text of the regular file name, at most max_listing_size; false
// (told) where it cannot be read.
bool read_whole(const char *name, std::string &text)
{
    int err = 0;
    std::FILE *fp = open_to_read(name, "rb", err);
    if (fp == nullptr) {
        say_cause(name, err);
        return false;
    }
    // Taken while the file is still open, because the message after the close needs it to tell a
    // file that is too large from one that failed to read.
    std::int64_t size = regular_size(fp);
    bool ok = read_small_file(fp, max_listing_size, text);
    std::fclose(fp);
    if (!ok)
        say<word::name_cause>(name,
                              murvelin::text(size > max_listing_size
                                                 ? word::rec_listing_too_large
                                                 : word::rec_unreadable)
                                  .data());
    return ok;
}

} // namespace

// After escaping, a raw tab or line end in a listing is always a separator, which lets
// read_listing cut lines with a plain find before it unescapes anything. The backslash is doubled
// too, as a name holding a backslash followed by t would otherwise come back with a tab.
void put_listing_field(std::string &out, const std::string &f)
{
    for (char c : f) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
}

bool split_listing_line(const std::string &line,
                        std::vector<std::string> &fields)
{
    // Begins with one empty field and adds one per tab, so a line with six tabs gives seven fields
    // even where some are empty, and an empty line gives one. Whatever fields held before is
    // dropped, so one vector can serve line after line.
    fields.assign(1, std::string());
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
            continue;
        }
        if (c != '\\') {
            fields.back() += c;
            continue;
        }
        // Moves on to the character after the backslash; a line that ends in a single backslash
        // has none and fails.
        if (++i == line.size())
            return false;
        char e = line[i];
        if (e != 't' && e != 'n' && e != '\\')
            return false;
        fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : '\\';
    }
    return true;
}

std::string listing_path(const std::string &log)
{
    std::size_t end = log_ending(log);
    return log.substr(0, log.size() - end) + ".symbole.tsv";
}

std::string listing_text(const symbol_list &l, const std::string &entry)
{
    // The version digit and its tab directly follow listing_start, where read_listing compares
    // exactly these two characters.
    std::string s = std::string(listing_start) + "2\t";
    put_listing_field(s, entry);
    s += "\n";
    for (const sized_symbol &y : l.symbols) {
        s += std::to_string(y.size) + "\t" +
             (y.kind == symbol_kind::function ? "function" : "object") + "\t" +
             (!y.ram     ? "flash"
              : y.loaded ? "flash+ram"
                         : "ram") +
             "\t";
        put_listing_field(s, y.section);
        s += "\t";
        put_listing_field(s, y.name);
        s += "\t";
        put_listing_field(s, y.file);
        // The bytes not covered by earlier rows: size 100 with 30 shared gives 70. The min keeps
        // the unsigned subtraction from wrapping where shared exceeds size, which gives 0.
        s += "\t" + std::to_string(y.size - std::min(y.shared, y.size)) + "\n";
    }
    for (const section_rest &r : l.unattributed) {
        // Name and file stay empty, but their tabs are written, so that a rest row has seven
        // fields like a symbol row and passes the same count check.
        s += std::to_string(r.bytes) + "\trest\t-\t";
        put_listing_field(s, r.section);
        s += "\t\t\t" + std::to_string(r.bytes) + "\n";
    }
    return s;
}

bool read_listing(const std::string &text, symbol_list &out, std::string &entry,
                  std::string &why)
{
    // Cleared before the first check, and filled row by row: after a false return it may hold the
    // rows before the bad one, so it is of use only on true.
    out = symbol_list{};
    std::size_t at = text.find('\n');
    if (text.compare(0, std::strlen(listing_start), listing_start) != 0 ||
        at == std::string::npos) {
        why = murvelin::text(word::rec_no_listing);
        return false;
    }
    // Version 1 rows have no counted bytes and say ram for flash+ram.
    bool first = text.compare(std::strlen(listing_start), 2, "1\t") == 0;
    if (!first && text.compare(std::strlen(listing_start), 2, "2\t") != 0) {
        why = murvelin::text(word::rec_listing_version);
        return false;
    }
    out.layout_known = !first;
    std::size_t fields = first ? 6 : 7;
    std::vector<std::string> f;
    // The subtraction cannot wrap: listing_start, the digit and the tab have matched by now and
    // hold no line end, so the first one lies behind them.
    if (!split_listing_line(text.substr(std::strlen(listing_start) + 2,
                                        at - std::strlen(listing_start) - 2),
                            f) ||
        f.size() != 1) {
        why = murvelin::text(word::rec_no_listing);
        return false;
    }
    entry = f[0];
    std::size_t line = 1;
    for (++at; at < text.size(); ++line) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            why = format<word::rec_line_open>(line + 1);
            return false;
        }
        std::uint64_t size = 0;
        std::uint64_t counted = 0;
        // The field count is checked before any field is used, which makes the indexes below
        // valid; f[6] exists in version 2 only.
        bool fit = split_listing_line(text.substr(at, end - at), f) &&
                   f.size() == fields &&
                   read_number(f[0].data(), f[0].size(), 10, size);
        bool rest = fit && f[1] == "rest";
        fit = fit && (rest || f[1] == "function" || f[1] == "object");
        // counted may not exceed size, since the shared bytes are recovered as size - counted: a
        // row of 630 bytes with 0 counted gives 630 shared.
        if (fit && !first)
            fit = read_number(f[6].data(), f[6].size(), 10, counted) &&
                  counted <= size &&
                  (rest ? f[2] == "-"
                        : f[2] == "flash" || f[2] == "ram" ||
                              f[2] == "flash+ram");
        if (!fit) {
            why = format<word::rec_line_foreign>(line + 1);
            return false;
        }
        at = end + 1;
        if (rest) {
            out.unattributed.push_back({f[3], size});
            continue;
        }
        sized_symbol y;
        y.size = size;
        y.kind =
            f[1] == "function" ? symbol_kind::function : symbol_kind::object;
        // flash+ram sets both loaded and ram, plain ram only the latter.
        y.loaded = !first && f[2] == "flash+ram";
        y.ram = f[2] == "ram" || y.loaded;
        y.shared = first ? 0 : size - counted;
        y.section = f[3];
        // The name stays as the symbol table writes it, so that writing the list again gives the
        // same field; only shown is demangled.
        y.name = f[4];
        y.shown = demangled(f[4]);
        y.file = f[5];
        out.symbols.push_back(std::move(y));
    }
    return true;
}

bool load_symbols(const char *name, symbol_list &out)
{
    // A file that begins as a listing is read as one, all else as ELF.
    int err = 0;
    std::string start(std::strlen(listing_start), '\0');
    std::FILE *fp = kind_of(name) == file_kind::regular
                        ? open_to_read(name, "rb", err)
                        : nullptr;
    bool listing = fp != nullptr &&
                   read_all_at(fp, start.data(), start.size(), 0, err) &&
                   start == listing_start;
    if (fp != nullptr)
        std::fclose(fp);
    if (listing) {
        bool missing = false;
        std::string entry;
        return load_listing(name, out, entry, missing);
    }
    elf_file e;
    return read_elf_symbols(name, e, out);
}

bool load_listing(const std::string &name, symbol_list &out, std::string &entry,
                  bool &missing)
{
    file_kind k = kind_of(name.c_str());
    missing = k == file_kind::missing;
    if (missing)
        return false;
    std::string text;
    if (k != file_kind::regular) {
        say<word::name_cause>(name.c_str(),
                              murvelin::text(word::rec_not_regular).data());
        return false;
    }
    if (!read_whole(name.c_str(), text))
        return false;
    std::string why;
    if (!read_listing(text, out, entry, why)) {
        say<word::name_cause>(name.c_str(), why.c_str());
        return false;
    }
    return true;
}

namespace {

// The listing beside log, where it is of the log's last build; missing
// says why there is none to compare, of the base or of this build. false
// (told) where it cannot be read.
bool listing_of_log(const std::string &log, symbol_list &l,
                    std::string &missing, bool base)
{
    std::string entry;
    bool none = false;
    if (!load_listing(listing_path(log), l, entry, none)) {
        if (!none)
            return false;
        missing =
            text(base ? word::rec_base_unlisted : word::rec_build_unlisted);
        return true;
    }
    // A listing left by another build would name the wrong symbols.
    std::optional<log_entry> last = last_log_entry(log);
    // The entry is rebuilt from the log's last line and must match the header character for
    // character; a log without a last entry counts as stale too. l is already filled here, so
    // callers look at missing before they use it.
    if (!last || entry != entry_text(last->bytes, date_text(*last)).text)
        missing = text(base ? word::rec_base_listing_stale
                            : word::rec_build_listing_stale);
    return true;
}

} // namespace

namespace {

// What changed from before to now, the most largest changes kept. A base
// of an older listing takes the sections this build loads from flash.
void changes_into(symbol_list &before, const symbol_list &now, std::size_t most,
                  target_symbols &t)
{
    // Has to come before diff_symbols, as it alters the base's symbols in place.
    if (!before.layout_known && now.layout_known) {
        std::set<std::string> loaded;
        for (const sized_symbol &s : now.symbols)
            if (s.loaded)
                loaded.insert(s.section);
        mark_loaded(before, loaded);
    }
    symbol_diff d = diff_symbols(before, now);
    t.summary = diff_summary(d);
    // Takes the first changes in the order diff_symbols gives them. The summary and the totals
    // below cover all changes, whatever most is.
    for (std::size_t k = 0; k < d.changes.size() && k < most; ++k) {
        const symbol_change &c = d.changes[k];
        // A symbol new in this build has no size before, a removed one none after; the empty
        // optional keeps that apart from a size of 0.
        t.largest.push_back(
            {c.name, c.was ? std::optional(c.before) : std::nullopt,
             c.is ? std::optional(c.after) : std::nullopt, c.ram});
    }
    t.net_flash = d.net_flash;
    t.net_ram = d.net_ram;
    t.added = d.added;
    t.removed = d.removed;
    t.grown = d.grown;
    t.shrunk = d.shrunk;
    t.up = d.up;
    t.down = d.down;
}

} // namespace

bool compare_listings(const std::string &log, const std::string &base_log,
                      std::size_t most, target_symbols &t)
{
    symbol_list now;
    symbol_list before;
    // t.missing must be empty on entry, since nothing here clears it and a leftover text would
    // skip the comparison. The base is read only once this build's listing is usable, so a lack in
    // this build is the one reported.
    if (!listing_of_log(log, now, t.missing, false))
        return false;
    if (t.missing.empty() && !listing_of_log(base_log, before, t.missing, true))
        return false;
    if (t.missing.empty())
        changes_into(before, now, most, t);
    return true;
}

bool compare_with_listing(const std::string &log, const std::string &base,
                          const std::string &base_entry, std::size_t most,
                          target_symbols &t)
{
    symbol_list now;
    symbol_list before;
    if (!listing_of_log(log, now, t.missing, false))
        return false;
    std::string entry;
    std::string why;
    // A text that does not parse and one of another build get the same message; the detail in why
    // is not passed on, and the result is still true.
    if (t.missing.empty() &&
        (!read_listing(base, before, entry, why) || entry != base_entry))
        t.missing = text(word::rec_base_listing_other);
    if (t.missing.empty())
        changes_into(before, now, most, t);
    return true;
}

std::optional<std::string> listing_of_build(const std::string &log)
{
    std::string name = listing_path(log);
    std::string text;
    symbol_list l;
    std::string entry;
    std::string why;
    std::optional<log_entry> last = last_log_entry(log);
    // The order matters: last is tested before it is dereferenced, and the text is read before it
    // is parsed. The parse only serves as a check, as the file's own text is returned unchanged,
    // in whichever version it was written.
    if (kind_of(name.c_str()) != file_kind::regular || !last ||
        !read_whole(name.c_str(), text) || !read_listing(text, l, entry, why) ||
        entry != entry_text(last->bytes, date_text(*last)).text)
        return std::nullopt;
    return text;
}

bool largest_of_listing(const std::string &log, std::size_t most,
                        std::vector<symbol_row> &out)
{
    symbol_list l;
    std::string missing;
    if (!listing_of_log(log, l, missing, false))
        return false;
    // No usable listing is no failure here: out stays as it was and the reason is dropped.
    if (!missing.empty())
        return true;
    // The rows as a comparison matches them: clones folded into their
    // function, the largest first.
    symbol_diff all = diff_symbols(symbol_list{}, l);
    // Against the empty list every symbol counts as added, so only the size after is given. Rows
    // are appended to what out already holds.
    for (std::size_t k = 0; k < all.changes.size() && k < most; ++k)
        out.push_back({all.changes[k].name, std::nullopt, all.changes[k].after,
                       all.changes[k].ram});
    return true;
}

} // namespace murvelin
