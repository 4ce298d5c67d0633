/*
 * Turns names of arbitrary bytes into text that JSON, XML, Markdown and CSV can hold. The loops
 * that walk UTF-8 take a length of 0 from utf8_length as no valid sequence and then move on by one
 * byte, so they end on any input and pick up again right after a bad byte. Markdown and CSV pass
 * through clean_text first and can then work character by character; JSON and XML do their own
 * replacing while they escape.
 */
#include "verlauf/render/escape.h"

#include <cstring>

#include "verlauf/render/text.h"

namespace murvelin {

std::string clean_text(const std::string &s)
{
    std::string r;
    for (std::size_t i = 0; i < s.size();) {
        int n = utf8_length(s.c_str() + i);
        auto c = static_cast<unsigned char>(s[i]);
        // Tab, line feed and a NUL inside the string fall under this as well, so the result is a
        // single line. The bytes 'a', 0xFF, 'b' become a, U+FFFD, b.
        if (n == 0 || c < 0x20 || c == 0x7F) {
            r += "\xEF\xBF\xBD";
            i += 1;
        } else {
            r.append(s, i, static_cast<std::size_t>(n));
            i += static_cast<std::size_t>(n);
        }
    }
    return r;
}

void append_json_quoted(std::string &out, const std::string &s)
{
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        // A run of plain ASCII at once: most names are nothing else.
        std::size_t plain = i;
        while (plain < s.size()) {
            auto c = static_cast<unsigned char>(s[plain]);
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
                break;
            ++plain;
        }
        out.append(s, i, plain - i);
        i = plain;
        // Past this test s[i] is the byte that stopped the run: a quote, a backslash, a control
        // character or the start of something beyond ASCII.
        if (i == s.size())
            break;
        auto c = static_cast<unsigned char>(s[i]);
        int n = utf8_length(s.c_str() + i);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else if (n == 0) {
            out += "\\ufffd";
        } else {
            out.append(s, i, static_cast<std::size_t>(n));
        }
        i += n == 0 ? 1 : static_cast<std::size_t>(n);
    }
    out += '"';
}

std::string json_quoted(const std::string &s)
{
    std::string r;
    r.reserve(s.size() + 2);
    append_json_quoted(r, s);
    return r;
}

namespace {

// Whether the UTF-8 sequence of n bytes at s is U+FFFE or U+FFFF, which
// XML 1.0 does not allow, like the surrogates that utf8_length refuses.
bool xml_forbidden(const char *s, int n)
{
    auto b = [s](int i) { return static_cast<unsigned char>(s[i]); };
    // U+FFFE is EF BF BE and U+FFFF is EF BF BF; a continuation byte ends at BF, so one comparison
    // covers both.
    return n == 3 && b(0) == 0xEF && b(1) == 0xBF && b(2) >= 0xBE;
}

} // namespace

std::string xml_escaped(const std::string &text)
{
    std::string r;
    // Works on the C string, so it ends at the first NUL.
    for (const char *s = text.c_str(); *s != '\0';) {
        auto c = static_cast<unsigned char>(*s);
        int n = utf8_length(s);
        // The apostrophe is not escaped, so an attribute that takes this text must stand in double
        // quotes.
        if (c == '&')
            r += "&amp;";
        else if (c == '<')
            r += "&lt;";
        else if (c == '>')
            r += "&gt;";
        else if (c == '"')
            r += "&quot;";
        else if (n == 0 || c < 0x20 || xml_forbidden(s, n))
            r += "\xEF\xBF\xBD";
        else
            r.append(s, static_cast<std::size_t>(n));
        s += n == 0 ? 1 : n;
    }
    return r;
}

void xml_text(std::FILE *out, const char *s)
{
    std::fputs(xml_escaped(s).c_str(), out);
}

namespace {

// s as Markdown text: the three HTML characters as entities, and every
// character that backslashed says so.
std::string markdown_escaped(const std::string &s, bool (*backslashed)(char))
{
    std::string r;
    for (char c : clean_text(s)) {
        // The entities are tested first, because markdown_text's ranges contain these three
        // characters too and would put a backslash before them.
        if (c == '<')
            r += "&lt;";
        else if (c == '>')
            r += "&gt;";
        else if (c == '&')
            r += "&amp;";
        else if (backslashed(c))
            r.append(1, '\\').append(1, c);
        else
            r += c;
    }
    return r;
}

} // namespace

std::string markdown_text(const std::string &s)
{
    return markdown_escaped(s, [](char c) {
        // The four ranges between digits and letters are together the 32 punctuation characters of
        // ASCII.
        return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') ||
               (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
    });
}

std::string markdown_plain(const std::string &s)
{
    // strchr also finds the terminating NUL of its list, but clean_text has left no NUL in the
    // text.
    return markdown_escaped(
        s, [](char c) { return std::strchr("\\`*_[]|#~@!", c) != nullptr; });
}

std::string csv_field(const std::string &s)
{
    std::string c = clean_text(s);
    // Line breaks need no test, since clean_text has replaced them.
    if (c.find_first_of(",\"") == std::string::npos)
        return c;
    std::string r = "\"";
    // Quotes inside are doubled: a,"b" becomes "a,""b""".
    for (char ch : c)
        r += ch == '"' ? "\"\"" : std::string(1, ch);
    return r + "\"";
}

} // namespace murvelin
