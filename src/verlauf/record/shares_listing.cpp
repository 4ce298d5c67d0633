/*
 * Writes a build's attribution tree as a tab-separated listing beside its log, reads it back and
 * compares two of them. save_shares_listing builds the tree with attribute and writes the text of
 * shares_listing_text; read_shares_listing parses such a text strictly. tree_of_log adds the test
 * that ties a listing to a build: its entry must equal the log's last one. The functions that
 * compare or hand out a log's listing go through it, so a listing left from another build counts
 * as none, and the build's entry has to be in the log before they are called.
 */
#include "verlauf/record/shares_listing.h"

#include "verlauf/record/shares_gate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "elf/elf_file.h"
#include "elf/map_inputs.h"
#include "platform/platform.h"
#include "util/numbers.h"
#include "verlauf/history/history.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/record/record.h"
#include "verlauf/record/symbol_listing.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace fs = std::filesystem;

namespace {

// A listing holds a line per object: one far larger is none.
constexpr std::int64_t max_shares_size = std::int64_t{64} << 20;

// The order has to be that of share_level: put_nodes indexes by the level, and read_shares_listing
// casts the index back to it.
const char *const level_words[] = {"component", "archive", "object"};

void put_line(std::string &out, const char *level, const std::string &name,
              const share_bytes &b)
{
    // An empty name still takes its field, leaving two tabs in a row: the reader refuses a line
    // that has not exactly four fields.
    out.append(level) += '\t';
    put_listing_field(out, name);
    out += "\t" + std::to_string(b.flash) + "\t" + std::to_string(b.ram) + "\n";
}

void put_nodes(std::string &out, const std::vector<share_node> &nodes)
{
    for (const share_node &n : nodes) {
        if (n.level == share_level::symbol)
            continue;
        // A node goes out before its children, depth first; the reader knows whose child a line is
        // by this order alone.
        put_line(out, level_words[static_cast<int>(n.level)], n.name, n.bytes);
        put_nodes(out, n.children);
    }
}

bool add_to(share_bytes &sum, const share_bytes &b)
{
    // False on overflow; sum is then of no use, so the callers give up at once.
    return !__builtin_add_overflow(sum.flash, b.flash, &sum.flash) &&
           !__builtin_add_overflow(sum.ram, b.ram, &sum.ram);
}

bool same(const share_bytes &a, const share_bytes &b)
{
    return a.flash == b.flash && a.ram == b.ram;
}

// Whether each node's children add up to it (objects have none here).
bool adds_up(const std::vector<share_node> &nodes, share_bytes &sum)
{
    for (const share_node &n : nodes) {
        // Each node's children are summed afresh: objects of 30 and 8 bytes make inner 38, which
        // their archive has to state. sum gathers the nodes' own figures for the level above.
        share_bytes inner;
        if (!n.children.empty() &&
            (!adds_up(n.children, inner) || !same(inner, n.bytes)))
            return false;
        // A component or archive without children is refused too, as nothing below it accounts for
        // its figure.
        if (n.level != share_level::object && n.children.empty())
            return false;
        if (!add_to(sum, n.bytes))
            return false;
    }
    return true;
}

// The text of the regular file name (at most max_shares_size, or any
// size where most is 0); false with the cause in why.
bool whole_text(const char *name, std::int64_t most, std::string &text,
                std::string &why)
{
    int err = 0;
    std::FILE *fp = open_to_read(name, "rb", err);
    if (fp == nullptr) {
        why = cause_text(err);
        return false;
    }
    std::int64_t size = regular_size(fp);
    bool ok = size >= 0 && (most == 0 || size <= most);
    if (ok) {
        text.resize(static_cast<std::size_t>(size));
        ok = read_all_at(fp, text.data(), text.size(), 0, err);
    }
    std::fclose(fp);
    // The size is looked at before err: a file refused for its size was never read, so err holds
    // no cause for it.
    if (!ok)
        why = size < 0 ? cause_text(EISDIR)
              : most != 0 && size > most
                  ? std::string(murvelin::text(word::rec_listing_too_large))
                  : cause_text(err != 0 ? err : EIO);
    return ok;
}

// The listing beside log as a tree, and its text, where it is of the
// log's last build; nothing where there is none or it is of another build
// (untold), or it is damaged (told).
std::optional<share_tree> tree_of_log(const std::string &log,
                                      std::string *listed = nullptr)
{
    std::string name = shares_listing_path(log);
    // A missing listing ends here untold; from here on a failure to read or parse is told.
    if (kind_of(name.c_str()) != file_kind::regular)
        return std::nullopt;
    std::string text;
    std::string why;
    std::string entry;
    share_tree t;
    if (!whole_text(name.c_str(), max_shares_size, text, why) ||
        !read_shares_listing(text, t, entry, why)) {
        say<word::name_cause>(name.c_str(), why.c_str());
        return std::nullopt;
    }
    // The entry holds the total and the date, so a build of the same size but another date does
    // not match.
    std::optional<log_entry> last = last_log_entry(log);
    if (!last || entry != entry_text(last->bytes, date_text(*last)).text)
        return std::nullopt;
    if (listed != nullptr)
        *listed = std::move(text);
    return t;
}

} // namespace

std::string shares_listing_path(const std::string &log)
{
    std::size_t end = log_ending(log);
    return log.substr(0, log.size() - end) + ".anteile.tsv";
}

std::string shares_listing_text(const share_tree &t, const std::string &entry)
{
    // The reader tests for this 1 and its tab, so the two functions have to change together.
    std::string s = std::string(shares_start) + "1\t";
    put_listing_field(s, entry);
    s += "\n";
    put_nodes(s, t.components);
    // The reader accepts these four lines in this order alone, once each and after the components.
    put_line(s, "fill", "", t.fill);
    put_line(s, "unattributed", "", t.unattributed);
    put_line(s, "lto", "", t.lto);
    put_line(s, "total", "", t.total);
    return s;
}

bool read_shares_listing(const std::string &text, share_tree &out,
                         std::string &entry, std::string &why)
{
    out = share_tree{};
    std::size_t head = std::strlen(shares_start);
    std::size_t at = text.find('\n');
    std::vector<std::string> f;
    // The order of the tests matters: compare throws where its start lies past the end of the
    // text, and a text that passed the first test is at least head long. The heading's one field,
    // the entry, begins after the 1 and its tab.
    if (text.compare(0, head, shares_start) != 0 || at == std::string::npos ||
        text.compare(head, 2, "1\t") != 0 ||
        !split_listing_line(text.substr(head + 2, at - head - 2), f) ||
        f.size() != 1) {
        why = murvelin::text(word::growth_no_listing);
        return false;
    }
    entry = f[0];
    share_bytes *buckets[] = {&out.fill, &out.unattributed, &out.lto,
                              &out.total};
    const char *const bucket_words[] = {"fill", "unattributed", "lto", "total"};
    // It also marks how far the text has come: at 0 components may still follow, at 4 the total
    // has been read and a further line is refused.
    int bucket = 0; // the next bucket's line, after the components
    // Counts the lines done, the heading being the first, so the messages add 1 to name the line
    // at hand.
    std::size_t line = 1;
    for (++at; at < text.size(); ++line) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            why = format<word::growth_line_open>(line + 1);
            return false;
        }
        share_node n;
        bool fit = split_listing_line(text.substr(at, end - at), f) &&
                   f.size() == 4 &&
                   read_number(f[2].data(), f[2].size(), 10, n.bytes.flash) &&
                   read_number(f[3].data(), f[3].size(), 10, n.bytes.ram);
        // Ends at 3 where the word is none of the levels: a bucket's line or a foreign one.
        int level = 0;
        while (fit && level < 3 && f[0] != level_words[level])
            ++level;
        at = end + 1;
        if (fit && level < 3 && bucket == 0 && !f[1].empty()) {
            // An archive belongs to the last component, an object to its
            // last archive: none before it is a listing out of order.
            std::vector<share_node> *into = &out.components;
            // Goes down level steps: none for a component, one for an archive, two for an object.
            // A missing parent clears fit, and the line is told as foreign.
            for (int l = 0; l < level && fit; ++l) {
                fit = !into->empty();
                if (fit)
                    into = &into->back().children;
            }
            n.name = f[1];
            n.level = static_cast<share_level>(level);
            if (fit) {
                into->push_back(std::move(n));
                continue;
            }
        } else if (fit && level == 3 && bucket < 4 && f[1].empty() &&
                   f[0] == bucket_words[bucket]) {
            *buckets[bucket++] = n.bytes;
            continue;
        }
        why = format<word::growth_line_foreign>(line + 1);
        return false;
    }
    share_bytes sum;
    // Fewer than four buckets means that the text ends before its total.
    if (bucket != 4) {
        why = murvelin::text(word::growth_listing_cut);
        return false;
    }
    // Components of 38 bytes, a fill of 2 and two empty buckets need a total of 40; flash and RAM
    // must each agree. A sum that overflows is refused as well.
    if (!adds_up(out.components, sum) || !add_to(sum, out.fill) ||
        !add_to(sum, out.unattributed) || !add_to(sum, out.lto) ||
        !same(sum, out.total)) {
        why = murvelin::text(word::growth_listing_sums);
        return false;
    }
    return true;
}

bool save_shares_listing(const std::string &log, const listed_build &b,
                         const char *linker_map, const share_rules *rules,
                         const std::string &entry)
{
    std::vector<map_output> inputs;
    // A map without input sections (not ld's) has nothing to attribute.
    bool unlisted = false;
    // unlisted is set just where the map lists no input sections, so such a map succeeds without a
    // listing while an unreadable one fails.
    if (!read_map_file(linker_map, inputs, &unlisted))
        return unlisted;
    elf_units units;
    if (!read_elf_units(b.elf, *b.file, units))
        return false;
    std::vector<declared_at> declared;
    if (names_lto(inputs))
        declared = declarations(units.sections(), units.line);
    share_tree t = attribute({&inputs, b.memory, b.symbols,
                              ld_folder(folder_of(linker_map), inputs), rules,
                              &units.units, &declared});
    std::string name = shares_listing_path(log);
    // may_replace is asked first, so a refusal leaves the file as it is. entry has to read as
    // entry_text makes it from the log's last entry, or tree_of_log will take the listing for
    // another build's.
    return may_replace(name.c_str(), shares_start,
                       text(word::growth_no_listing).data()) &&
           save_text(name.c_str(), shares_listing_text(t, entry));
}

bool compare_shares_listings(const std::string &log,
                             const std::string &base_log, target_shares &t)
{
    std::optional<share_tree> now = tree_of_log(log);
    // The base's listing is looked at only where this build has one, so damage in it is not told
    // when there is nothing to compare. On false, t.changes stays as it was.
    std::optional<share_tree> before =
        now ? tree_of_log(base_log) : std::nullopt;
    if (now && before)
        t.changes = compare_shares(*before, *now);
    return now && before;
}

bool compare_with_shares(const std::string &log, const std::string &base,
                         const std::string &base_entry, target_shares &t)
{
    std::optional<share_tree> now = tree_of_log(log);
    share_tree before;
    std::string entry;
    std::string why;
    if (!now)
        return false;
    if (!read_shares_listing(base, before, entry, why)) {
        say<word::growth_noted>(why.c_str());
        return false;
    }
    // The base comes as text and not through tree_of_log, so the test that it is of the right
    // build is made here.
    if (entry != base_entry)
        return false;
    t.changes = compare_shares(before, *now);
    return true;
}

std::optional<std::string> shares_of_build(const std::string &log)
{
    std::string text;
    // The text goes through the whole parse, so what is handed out adds up and is of the log's
    // last build; it is the file's own text, not one written anew from the tree.
    if (!tree_of_log(log, &text))
        return std::nullopt;
    return text;
}

std::optional<share_tree> kept_shares(const std::string &log)
{
    return tree_of_log(log);
}

std::string shares_block(const std::string &target)
{
    return target + "@anteile";
}

} // namespace murvelin
