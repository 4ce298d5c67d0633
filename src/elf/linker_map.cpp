#include "elf/linker_map.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "elf/elf_file.h"
#include "elf/elf_memory.h"

namespace murvelin {

namespace {

// A number as ld prints it: 0x and 1 to 16 hex digits (8 of them for ARM,
// 16 for AVR), nothing else.
bool read_hex(std::string_view word, std::uint64_t &v)
{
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

// Where the line that is title whole begins in text, from at on; npos
// where there is none.
std::size_t title_line(std::string_view text, std::string_view title,
                       std::size_t at = 0)
{
    for (std::size_t i = text.find(title, at); i != std::string_view::npos;
         i = text.find(title, i + 1)) {
        std::size_t end = i + title.size();
        if ((i == 0 || text[i - 1] == '\n') &&
            (end == text.size() || text[end] == '\n' || text[end] == '\r'))
            return i;
    }
    return std::string_view::npos;
}

// The numbers of a section's row after its name: address and size, and
// "load address" with its load where that differs.
bool section_numbers(const std::string_view *w, std::size_t n, map_section &s)
{
    if ((n != 2 && n != 5) || !read_hex(w[0], s.address) ||
        !read_hex(w[1], s.size))
        return false;
    s.load = s.address;
    return n == 2 ||
           (w[2] == "load" && w[3] == "address" && read_hex(w[4], s.load));
}

std::string hex_text(std::uint64_t v)
{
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

bool read_memory_map(const std::string &text, std::vector<memory_region> &out,
                     std::string &why)
{
    out.clear();
    std::size_t at = text.find("\nMemory Configuration");
    if (at == std::string::npos && text.rfind("Memory Configuration", 0) != 0) {
        why = "keine Tabelle \"Memory Configuration\" (eine Map-Datei von ld?)";
        return false;
    }
    std::istringstream lines(text.substr(at == std::string::npos ? 0 : at + 1));
    std::string line;
    std::getline(lines, line); // the title
    bool head = false;
    for (std::size_t number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty()) {
            if (head)
                break; // the table ends at its first blank line after rows
            continue;
        }
        std::istringstream words(line);
        std::string name;
        std::string origin;
        std::string length;
        words >> name >> origin >> length;
        if (!head) {
            head = name == "Name" && origin == "Origin";
            continue;
        }
        if (name == "*default*")
            continue;
        std::string attributes;
        for (std::string more; words >> more;)
            attributes += (attributes.empty() ? "" : " ") + more;
        memory_region r{name, 0, 0, attributes};
        // A region runs to the end of the address space at most.
        if (!read_hex(origin, r.origin) || !read_hex(length, r.length) ||
            (r.length != 0 && r.length - 1 > UINT64_MAX - r.origin)) {
            why = "Zeile " + std::to_string(number) +
                  " der Memory Configuration: keine Region";
            return false;
        }
        if (r.length != 0)
            out.push_back(r);
    }
    if (out.empty()) {
        why = "keine Region in der Memory Configuration";
        return false;
    }
    return true;
}

bool read_map_sections(const std::string &text, std::vector<map_section> &out,
                       std::string &format)
{
    out.clear();
    format.clear();
    const std::string_view all(text);
    std::size_t at = title_line(all, "Linker script and memory map");
    if (at == std::string_view::npos)
        return false;
    // The listing ends where ld's cross reference (--cref) begins.
    std::size_t stop =
        std::min(all.size(), title_line(all, "Cross Reference Table", at));
    std::string_view pending; // a name whose numbers wrapped
    for (std::size_t next; at < stop; at = next) {
        next = all.find('\n', at);
        next = next == std::string_view::npos || next >= stop ? stop : next + 1;
        std::string_view line = all.substr(at, next - at);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        std::string_view w[7];
        std::size_t n = words_of(line, w, 7);
        map_section s;
        if (!pending.empty() && n > 0 && blank(line[0]) &&
            section_numbers(w, n, s)) {
            s.name = std::string(pending);
            out.push_back(s);
        }
        pending = {};
        if (n == 0 || blank(line[0]))
            continue; // input sections and assignments are indented
        if (line.substr(0, 7) == "OUTPUT(" && line.back() == ')') {
            // OUTPUT(file format): the file's name may hold blanks.
            std::string_view inner = line.substr(7, line.size() - 8);
            std::size_t blank_at = inner.find_last_of(" \t");
            if (blank_at != std::string_view::npos)
                format = std::string(inner.substr(blank_at + 1));
        } else if (n == 1) {
            pending = w[0];
        } else if (section_numbers(w + 1, n - 1, s)) {
            s.name = std::string(w[0]);
            out.push_back(s);
        }
    }
    return true;
}

std::string map_contradiction(const std::vector<map_section> &sections,
                              const std::string &format, const elf_file &e,
                              const elf_memory &m)
{
    if (format.rfind("elf", 0) == 0) {
        bool is32 = format.rfind("elf32-", 0) == 0;
        bool is64 = format.rfind("elf64-", 0) == 0;
        bool big = format.find("big") != std::string::npos;
        bool little = format.find("little") != std::string::npos;
        if ((is32 && e.is64) || (is64 && !e.is64) || (big && !e.big) ||
            (little && e.big))
            return "die Linkerkarte nennt " + format + ", die ELF-Datei ist " +
                   (e.is64 ? "ELF64" : "ELF32") +
                   (e.big ? ", big endian" : ", little endian");
    }
    // The map's sections sorted by name, each of the ELF file's looked up.
    std::vector<const map_section *> named;
    named.reserve(sections.size());
    for (const map_section &s : sections)
        named.push_back(&s);
    auto by_name = [](const map_section *a, const map_section *b) {
        return a->name < b->name;
    };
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
        if (std::any_of(from, to, [&](const map_section *q) {
                return q->address == s.address && q->size == s.size &&
                       (!bytes || q->load == p.load);
            }))
            continue;
        const map_section &q = **from;
        if (q.address != s.address || q.size != s.size)
            return s.name + " bei " + hex_text(s.address) + " mit " +
                   std::to_string(s.size) + " Bytes, laut Linkerkarte bei " +
                   hex_text(q.address) + " mit " + std::to_string(q.size) +
                   " Bytes";
        return s.name + " geladen ab " + hex_text(p.load) +
               ", laut Linkerkarte ab " + hex_text(q.load);
    }
    if (!common && !m.sections.empty())
        return "kein Abschnitt der ELF-Datei steht in der Linkerkarte";
    return "";
}

std::vector<unplaced_section>
unplaced_sections(const elf_memory &m, const std::vector<memory_region> &map)
{
    // The regions by origin, each with the farthest last address of those
    // up to it: an address lies in a region where the last that begins at
    // or below it reaches it (regions may overlap).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const memory_region &r : map)
        if (r.length != 0 && r.length - 1 <= UINT64_MAX - r.origin)
            spans.emplace_back(r.origin, r.origin + (r.length - 1));
    std::sort(spans.begin(), spans.end());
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
        if (!placed(s.address))
            out.push_back({s.name, s.address, s.size, false});
        else if (s.type != sht_nobits && p.load != s.address && !placed(p.load))
            out.push_back({s.name, p.load, s.size, true});
    }
    return out;
}

} // namespace murvelin
