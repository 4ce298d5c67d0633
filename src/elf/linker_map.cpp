/*
 * Reads a GNU ld map in blocks and compares what it lists with an ELF file's placed sections.
 * map_lines cuts the blocks into lines and drops unwanted ones before they are copied;
 * map_reader::line hands a kept line first to the region table's reader, then to the listing's,
 * and each keeps its own state running from 0 to 2. The call order is check_against where wanted,
 * take until it returns false, then finish, which settles whatever the text left open.
 * read_memory_map and read_map_sections do this for a text held whole. map_contradiction and
 * unplaced_sections then work on the results alone.
 */
#include "elf/linker_map.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "elf/elf_file.h"
#include "elf/elf_memory.h"
#include "words/words.h"

namespace murvelin {

namespace {

// A number as ld prints it: 0x and 1 to 16 hex digits (8 of them for ARM,
// 16 for AVR), nothing else.
bool read_hex(std::string_view word, std::uint64_t &v)
{
    // The limit of 16 digits keeps the shifts below within 64 bits, so no overflow test is needed.
    // v is written on success alone.
    if (word.size() < 3 || word.size() > 18 || word.substr(0, 2) != "0x")
        return false;
    std::uint64_t n = 0;
    for (char c : word.substr(2)) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0)
            return false;
        // "0x1F" gives 1, then 1 << 4 | 15 = 31.
        n = n << 4 | static_cast<unsigned>(d);
    }
    v = n;
    return true;
}

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

// The first words of line, at most n (one more than any row has, so that
// a count tells a row from a longer line).
std::size_t words_of(std::string_view line, std::string_view *w, std::size_t n)
{
    // w must have room for n words; they are views into line and live no longer than its bytes.
    std::size_t k = 0;
    for (std::size_t i = 0; k < n;) {
        while (i < line.size() && blank(line[i]))
            ++i;
        if (i == line.size())
            break;
        std::size_t j = i;
        while (j < line.size() && !blank(line[j]))
            ++j;
        w[k++] = line.substr(i, j - i);
        i = j;
    }
    return k;
}

// The numbers of a section's row after its name: address and size, and
// "load address" with its load where that differs.
bool section_numbers(const std::string_view *w, std::size_t n, map_section &s)
{
    // On false s may be half filled, so its numbers count only after true.
    if ((n != 2 && n != 5) || !read_hex(w[0], s.address) ||
        !read_hex(w[1], s.size))
        return false;
    s.load = s.address;
    return n == 2 ||
           (w[2] == "load" && w[3] == "address" && read_hex(w[4], s.load));
}

std::string hex_text(std::uint64_t v)
{
    // 24 bytes hold "0x", at most 16 digits and the end. 08 is a minimum width: 0x800 prints as
    // 0x00000800.
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX",
                  static_cast<unsigned long long>(v));
    return text;
}

} // namespace

bool writable(const memory_region &r)
{
    // "w" among the attributes, and not negated as in "rx !w".
    const std::string &a = r.attributes;
    // A w is negated where a '!' stands before it in the same word, that is, after the last space.
    // In "rx !w" the '!' at 3 follows the space at 2, so w is negated; in "!x w" the space at 2
    // follows the '!' at 0, so it counts.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] == 'w' || a[i] == 'W') {
            std::size_t bang = a.rfind('!', i);
            std::size_t space = a.rfind(' ', i);
            if (bang == std::string::npos ||
                (space != std::string::npos && space > bang))
                return true;
        }
    return false;
}

namespace {

constexpr std::string_view regions_title = "Memory Configuration";
// A line is read as far as this: no linker writes a longer one, and a
// line without end (a file of zeros) keeps no more.
constexpr std::size_t longest_line = std::size_t{4} << 20;
constexpr std::string_view listing_title = "Linker script and memory map";
// The listing ends where ld's cross reference (--cref) begins.
constexpr std::string_view cref_title = "Cross Reference Table";

// Whether the line is title whole (a CR after it is the line's end).
bool is_title(std::string_view line, std::string_view title)
{
    // Once the prefix matches and the sizes differ, the line is longer than the title, so the
    // index is in range.
    return line.substr(0, title.size()) == title &&
           (line.size() == title.size() || line[title.size()] == '\r');
}

// White space as a stream's >> skips it.
bool space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
           c == '\r';
}

// The next word of line from at on, at moved past it; empty at the end.
std::string_view next_word(std::string_view line, std::size_t &at)
{
    while (at < line.size() && space(line[at]))
        ++at;
    std::size_t from = at;
    while (at < line.size() && !space(line[at]))
        ++at;
    return line.substr(from, at - from);
}

// Where the first line of p[0, n) after a '\n' begins with no blank: its
// start; n where none does. 16 bytes at a time where SSE2 is there.
std::size_t unindented(const char *p, std::size_t n)
{
    // p[0] itself is not considered: the caller has already seen that the first line is indented.
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i end = _mm_set1_epi8('\n');
    const __m128i sp = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    // Bit k is set where byte at + k is '\n' and the byte after it is neither space nor tab; b is
    // the same window moved on by one.
    auto hits = [&](std::size_t at) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
        __m128i b =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at + 1));
        __m128i blanks =
            _mm_or_si128(_mm_cmpeq_epi8(b, sp), _mm_cmpeq_epi8(b, tab));
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_andnot_si128(blanks, _mm_cmpeq_epi8(a, end))));
    };
    // The second load of hits(i + 16) reads up to byte i + 32, hence 33 bytes must remain. With
    // bit 4 the lowest set, the '\n' is at i + 4 and the line starts at i + 5. __builtin_ctz is
    // undefined for 0, so m is tested first.
    for (; i + 33 <= n; i += 32) {
        unsigned m = hits(i) | hits(i + 16) << 16;
        if (m != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(m)) + 1;
    }
#endif
    // Does the tail, or everything without SSE2. A '\n' as the very last byte is not reported,
    // since the byte that would decide it is in the next block.
    for (; i + 1 < n; ++i)
        if (p[i] == '\n' && !blank(p[i + 1]))
            return i + 1;
    return n;
}

} // namespace

bool map_lines::start(bool indented)
{
    // Needs a non-empty rest that stands at a line's start. True means rest stands at a line that
    // pass must be asked about.
    if (!indented || !blank(rest[0]))
        return true;
    std::size_t at = unindented(rest.data(), rest.size());
    if (at < rest.size()) {
        rest.remove_prefix(at);
        return true;
    }
    // After "  a\n  b" the block ends inside an indented line, and passing makes next skip on to
    // its '\n'. After "  a\n" the next block begins a new line, which must be judged afresh.
    passing = rest.back() != '\n';
    rest = {};
    return false;
}

void map_lines::keep(std::string_view part)
{
    // The room left is worked out before the append. With most 10 and 8 bytes kept, a part of 5
    // adds 2 and sets cut_over, which stays set until whole gives the line.
    cut_over = cut_over || part.size() > most - std::min(most, cut.size());
    cut.append(part.substr(0, most - std::min(most, cut.size())));
}

std::string_view map_lines::whole(std::string_view part)
{
    // A line that lies within one block is returned as a view of it, without a copy.
    if (cut.empty()) {
        longer = part.size() > most;
        return part.substr(0, most);
    }
    keep(part);
    longer = cut_over;
    // The swap frees cut for the next line while the returned view stays good in held, until
    // another cut line replaces it.
    held.swap(cut);
    cut.clear();
    cut_over = false;
    return held;
}

bool map_lines::last(std::string_view &line)
{
    // A line being passed by is dropped here; an empty cut means the text ended with a line end or
    // in such a line.
    rest = {};
    passing = false;
    if (cut.empty())
        return false;
    line = whole({});
    return true;
}

map_reader::map_reader(bool sections) : want_sections(sections) {}

void map_reader::check_against(const elf_memory &of)
{
    if (!want_sections)
        return;
    wanted.clear();
    agreed = 0;
    for (const placed_section &p : of.sections)
        wanted.emplace_back(&p, false);
    // agree searches by name with lower_bound, which needs this order.
    std::stable_sort(wanted.begin(), wanted.end(),
                     [](const auto &a, const auto &b) {
                         return a.first->section->name < b.first->section->name;
                     });
    // Sections read before this call are replayed, so it may come after part of the text has been
    // taken; later ones reach agree through add.
    watching = true;
    for (const map_section &s : sections)
        agree(s);
}

// Decides by a line's first byte whether it can matter, so that most of the map is never copied.
// While a name is pending the next line is let through whatever it is, because it either brings
// the numbers or drops the name.
bool map_reader::relevant(char first) const
{
    return regions_state == 1 ||
           (regions_state == 0 && first == regions_title[0]) ||
           (want_sections &&
            ((listing_state == 0 && first == listing_title[0]) ||
             (listing_state == 1 && (!blank(first) || !pending.empty()))));
}

// Without the listing the end of the region table is enough. With it, reading goes on to the cross
// reference unless check_against was called, all wanted sections agreed and the format is known.
bool map_reader::done() const
{
    return regions_state == 2 &&
           (!want_sections || listing_state == 2 ||
            (watching && named_format && agreed == wanted.size()));
}

// Must be true only where relevant would refuse an indented line, as map_lines then skips it
// unasked. Inside the region table, or after a wrapped name, such a line can carry data.
bool map_reader::indented_passed() const
{
    return regions_state != 1 &&
           !(want_sections && listing_state == 1 && !pending.empty());
}

bool map_reader::take(std::string_view bytes)
{
    lines.give(bytes);
    std::string_view l;
    // line() can change the states, so done and indented_passed are asked again before each call
    // of next. l may point into bytes and is used up at once.
    while (!done() && lines.next(l, indented_passed(), [this](char first) {
        return !relevant(first);
    }))
        line(l);
    return !done();
}

void map_reader::finish()
{
    std::string_view l;
    // last is called even when done, so that lines lets go of the caller's block.
    if (lines.last(l) && !done())
        line(l);
    // A table that runs to the end of the text has no blank line to close it, and a text without
    // one still needs its reason.
    if (regions_state != 2)
        end_regions();
    listed = listing_state != 0;
}

// A reason set by a bad row is kept before the check for no regions. regions_ok follows from why,
// so it is set after it.
void map_reader::end_regions()
{
    if (regions_state == 0)
        why = text(word::rd_map_no_table);
    else if (why.empty() && regions.empty())
        why = text(word::rd_map_no_region);
    regions_ok = why.empty();
    regions_state = 2;
}

void map_reader::line(std::string_view l)
{
    // An empty line is judged by '\n', the byte map_lines passes for it.
    l = l.substr(0, longest_line);
    if (!relevant(l.empty() ? '\n' : l[0]))
        return;
    if (regions_state == 1)
        region_row(l);
    else if (regions_state == 0 &&
             l.substr(0, regions_title.size()) == regions_title)
        regions_state = 1;
    // The listing sees the line even if region_row has just refused it, so a listing title that
    // breaks an unclosed table still opens the listing.
    if (want_sections)
        listing_row(l);
}

void map_reader::region_row(std::string_view l)
{
    // Counts from the line after the title, blank ones and the header included: title, blank line,
    // header, first region makes that region row 3.
    ++number;
    if (!l.empty() && l.back() == '\r')
        l.remove_suffix(1);
    if (l.empty()) {
        // Blank lines ahead of the header do not end the table.
        if (head)
            end_regions(); // the table ends at its first blank line
        return;
    }
    std::size_t at = 0;
    std::string_view name = next_word(l, at);
    std::string_view origin = next_word(l, at);
    std::string_view length = next_word(l, at);
    if (!head) {
        head = name == "Name" && origin == "Origin";
        return;
    }
    if (name == "*default*")
        return;
    memory_region r{std::string(name), 0, 0, ""};
    // Joined by single spaces, which writable relies on to tell where a word starts.
    for (std::string_view more; !(more = next_word(l, at)).empty();)
        r.attributes.append(r.attributes.empty() ? "" : " ").append(more);
    // A region runs to the end of the address space at most.
    if (!read_hex(origin, r.origin) || !read_hex(length, r.length) ||
        (r.length != 0 && r.length - 1 > UINT64_MAX - r.origin)) {
        // The range test is written without a sum that could wrap: an origin of 0xFFFFFFFFFFFFFFF0
        // takes a length of 0x10 (15 <= 15) but not 0x11. Regions read before the bad row stay in
        // the list.
        why = murvelin::format<word::rd_map_bad_row>(std::uint64_t{number});
        end_regions();
        return;
    }
    if (r.length != 0)
        regions.push_back(std::move(r));
}

void map_reader::listing_row(std::string_view line)
{
    if (listing_state == 0) {
        if (!is_title(line, listing_title))
            return;
        listing_state = 1;
    } else if (listing_state == 2) {
        return;
    } else if (is_title(line, cref_title)) {
        listing_state = 2;
        return;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // The longest row has six words, as ".data 0x20000000 0x10 load address 0x08001000": a name
    // and five for section_numbers. A seventh makes that count 6, which it refuses.
    std::string_view w[7];
    std::size_t n = words_of(line, w, 7);
    map_section s;
    if (!pending.empty() && n > 0 && blank(line[0]) &&
        section_numbers(w, n, s)) {
        s.name = std::move(pending);
        add(std::move(s));
    }
    // A pending name is good for the line right after it and no further.
    pending.clear();
    if (n == 0 || blank(line[0]))
        return; // input sections and assignments are indented
    if (line.substr(0, 7) == "OUTPUT(" && line.back() == ')') {
        // OUTPUT(file format): the file's name may hold blanks.
        std::string_view inner = line.substr(7, line.size() - 8);
        // The last blank parts the two: "my app.elf elf32-littlearm" gives "elf32-littlearm".
        // Without a blank no format is taken.
        std::size_t blank_at = inner.find_last_of(" \t");
        if (blank_at != std::string_view::npos) {
            format = std::string(inner.substr(blank_at + 1));
            named_format = true;
        }
    } else if (n == 1) {
        pending = std::string(w[0]);
    } else if (section_numbers(w + 1, n - 1, s)) {
        s.name = std::string(w[0]);
        add(std::move(s));
    }
}

void map_reader::agree(const map_section &s)
{
    auto from = std::lower_bound(wanted.begin(), wanted.end(), s.name,
                                 [](const auto &a, const std::string &name) {
                                     return a.first->section->name < name;
                                 });
    // Names may repeat in the ELF file, so all equal ones are tried. Each is marked once, so a
    // repeated map row cannot raise agreed twice.
    for (; from != wanted.end() && from->first->section->name == s.name;
         ++from) {
        const placed_section &p = *from->first;
        if (!from->second && s.address == p.section->address &&
            s.size == p.section->size &&
            (p.section->type == sht_nobits || s.load == p.load)) {
            from->second = true;
            ++agreed;
        }
    }
}

void map_reader::add(map_section s)
{
    // Before the move below, which empties s.
    if (watching)
        agree(s);
    sections.push_back(std::move(s));
}

bool read_memory_map(const std::string &text, std::vector<memory_region> &out,
                     std::string &why)
{
    map_reader r(false);
    r.take(text);
    r.finish();
    // Regions are handed over on failure too; why is touched on failure alone.
    out = std::move(r.regions);
    if (!r.regions_ok)
        why = std::move(r.why);
    return r.regions_ok;
}

bool read_map_sections(const std::string &text, std::vector<map_section> &out,
                       std::string &format)
{
    map_reader r(true);
    r.take(text);
    r.finish();
    out = std::move(r.sections);
    format = std::move(r.format);
    return r.listed;
}

std::string map_contradiction(const std::vector<map_section> &sections,
                              const std::string &format, const elf_file &e,
                              const elf_memory &m)
{
    // What the format does not say is not judged: "elf32-avr" names a class but no byte order, so
    // a 64-bit file is refused and endianness is not compared.
    if (format.rfind("elf", 0) == 0) {
        bool is32 = format.rfind("elf32-", 0) == 0;
        bool is64 = format.rfind("elf64-", 0) == 0;
        bool big = format.find("big") != std::string::npos;
        bool little = format.find("little") != std::string::npos;
        if ((is32 && e.is64) || (is64 && !e.is64) || (big && !e.big) ||
            (little && e.big))
            return murvelin::format<word::rd_map_other_format>(
                format.c_str(), e.is64 ? "ELF64" : "ELF32",
                e.big ? "big endian" : "little endian");
    }
    // The map's sections sorted by name, each of the ELF file's looked up.
    std::vector<const map_section *> named;
    named.reserve(sections.size());
    for (const map_section &s : sections)
        named.push_back(&s);
    auto by_name = [](const map_section *a, const map_section *b) {
        return a->name < b->name;
    };
    // Stable, so that among equal names the first in the map's order is the one reported below.
    std::stable_sort(named.begin(), named.end(), by_name);
    bool common = false;
    for (const placed_section &p : m.sections) {
        const elf_section &s = *p.section;
        map_section key;
        key.name = s.name;
        auto [from, to] =
            std::equal_range(named.begin(), named.end(), &key, by_name);
        if (from == to)
            continue;
        common = true;
        bool bytes = s.type != sht_nobits;
        // With a repeated name, one full match is enough.
        if (std::any_of(from, to, [&](const map_section *q) {
                return q->address == s.address && q->size == s.size &&
                       (!bytes || q->load == p.load);
            }))
            continue;
        const map_section &q = **from;
        if (q.address != s.address || q.size != s.size)
            return murvelin::format<word::rd_map_section_moved>(
                s.name.c_str(), hex_text(s.address).c_str(), s.size,
                hex_text(q.address).c_str(), q.size);
        // Address and size of q fit here, yet it failed the match above, so the load address is
        // what differs.
        return murvelin::format<word::rd_map_load_moved>(
            s.name.c_str(), hex_text(p.load).c_str(), hex_text(q.load).c_str());
    }
    if (!common && !m.sections.empty())
        return std::string(text(word::rd_map_none_common));
    return "";
}

std::vector<unplaced_section>
unplaced_sections(const elf_memory &m, const std::vector<memory_region> &map)
{
    // The regions by origin, each with the farthest last address of those
    // up to it: an address lies in a region where the last that begins at
    // or below it reaches it (regions may overlap).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    // Spans hold the last address, not the one past it, so a region may reach the top of the
    // address space.
    for (const memory_region &r : map)
        if (r.length != 0 && r.length - 1 <= UINT64_MAX - r.origin)
            spans.emplace_back(r.origin, r.origin + (r.length - 1));
    std::sort(spans.begin(), spans.end());
    // With regions 0x0 to 0xFFFF and 0x100 to 0x1FF, address 0x8000 finds the second; the carried
    // maximum 0xFFFF still shows it as placed.
    for (std::size_t i = 1; i < spans.size(); ++i)
        spans[i].second = std::max(spans[i].second, spans[i - 1].second);
    auto placed = [&spans](std::uint64_t a) {
        auto it = std::upper_bound(
            spans.begin(), spans.end(), a,
            [](std::uint64_t v, const auto &s) { return v < s.first; });
        return it != spans.begin() && std::prev(it)->second >= a;
    };
    std::vector<unplaced_section> out;
    for (const placed_section &p : m.sections) {
        const elf_section &s = *p.section;
        // The start address alone is looked up. The run address goes first, so a section outside
        // at both addresses is listed once, with load false.
        if (!placed(s.address))
            out.push_back({s.name, s.address, s.size, false});
        else if (s.type != sht_nobits && p.load != s.address && !placed(p.load))
            out.push_back({s.name, p.load, s.size, true});
    }
    return out;
}

} // namespace murvelin
