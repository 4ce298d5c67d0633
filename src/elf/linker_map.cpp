/*
 * Reads the memory regions out of a linker map's text and tells from a region's attributes whether
 * it can be written. The text is read line by line from the table's title to the blank line that
 * ends it, and the first malformed row fails the whole read.
 */
#include "elf/linker_map.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace murvelin {

namespace {

// A number as ld prints it: 0x and hex digits (8 of them for ARM, 16 for
// AVR).
bool read_hex(const std::string &word, std::uint64_t &v)
{
    // At most 16 digits after 0x, so the value fits 64 bits.
    if (word.size() < 3 || word.size() > 18 || word.compare(0, 2, "0x") != 0)
        return false;
    char *end = nullptr;
    errno = 0;
    unsigned long long n = std::strtoull(word.c_str() + 2, &end, 16);
    // strtoull stops at the first character that is no hex digit, so "0x10g" leaves end on the g
    // and is refused.
    if (errno != 0 || *end != '\0')
        return false;
    v = n;
    return true;
}

} // namespace

bool writable(const memory_region &r)
{
    // "w" among the attributes, and not negated as in "rx !w".
    const std::string &a = r.attributes;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] == 'w' || a[i] == 'W') {
            // A "!" negates up to the next space: in "rx !w" no space follows it before the w, so
            // that w does not count; in "rw !x" no "!" precedes the w.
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
        // With CRLF line ends a blank line would otherwise hold "\r" and not end the table.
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
        // Lines before the column heads are passed over, but still counted in number.
        if (!head) {
            head = name == "Name" && origin == "Origin";
            continue;
        }
        // Left out before its numbers are read, so a table with this row alone ends as one without
        // regions.
        if (name == "*default*")
            continue;
        std::string attributes;
        for (std::string more; words >> more;)
            attributes += (attributes.empty() ? "" : " ") + more;
        memory_region r{name, 0, 0, attributes};
        if (!read_hex(origin, r.origin) || !read_hex(length, r.length) ||
            r.length == 0) {
            // number counts from the line after the title; out may already hold the rows before
            // this one.
            why = "Zeile " + std::to_string(number) +
                  " der Memory Configuration: keine Region";
            return false;
        }
        out.push_back(r);
    }
    if (out.empty()) {
        why = "keine Region in der Memory Configuration";
        return false;
    }
    return true;
}

} // namespace murvelin
