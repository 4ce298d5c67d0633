#include "stack/call_info.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "words/words.h"

namespace murvelin {

namespace {

// What is wrong at line n of a file.
std::string at_line(unsigned n, word what)
{
    return format<word::rd_ci_line>(n, text(what).data());
}

// The tokens of VCG text: words, strings, ':', '{' and '}'.
struct vcg_lexer {
    std::string_view text;
    std::size_t at = 0;
    unsigned line = 1;

    enum kind { end, word, string, colon, open, close, bad };

    void blank()
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' ||
                                    text[at] == '\n' || text[at] == '\r')) {
            if (text[at] == '\n')
                ++line;
            ++at;
        }
    }

    // The next token; a word's or a string's text (unescaped) in value,
    // which views the text itself or, for a string with escapes, buf.
    kind next(std::string_view &value, std::string &buf, std::string &why)
    {
        blank();
        if (at == text.size())
            return end;
        char c = text[at];
        if (c == ':' || c == '{' || c == '}') {
            ++at;
            return c == ':' ? colon : c == '{' ? open : close;
        }
        if (c == '"') {
            std::size_t from = ++at;
            // The closing quote, and the first escape before it, found by
            // the library's scans; most strings have neither escape nor
            // line break.
            const char *p = text.data() + from;
            std::size_t left = text.size() - from;
            const void *quote = std::memchr(p, '"', left);
            std::size_t i =
                quote == nullptr
                    ? text.size()
                    : static_cast<std::size_t>(
                          static_cast<const char *>(quote) - text.data());
            const void *slash = std::memchr(p, '\\', i - from);
            if (slash != nullptr)
                i = static_cast<std::size_t>(static_cast<const char *>(slash) -
                                             text.data());
            line += static_cast<unsigned>(std::count(p, text.data() + i, '\n'));
            if (i < text.size() && text[i] == '"') {
                value = text.substr(from, i - from);
                at = i + 1;
                return string;
            }
            // An escape, or no end: unescaped into buf from here on.
            buf.assign(text.data() + from, i - from);
            for (at = i; at < text.size() && text[at] != '"'; ++at) {
                char d = text[at];
                if (d == '\n')
                    ++line;
                if (d == '\\' && at + 1 < text.size()) {
                    d = text[++at];
                    buf += d == 'n' ? '\n' : d;
                } else
                    buf += d;
            }
            if (at == text.size()) {
                why = at_line(line, murvelin::word::rd_ci_open_string);
                return bad;
            }
            ++at;
            value = buf;
            return string;
        }
        std::size_t from = at;
        while (at < text.size()) {
            char d = text[at];
            if (d == ' ' || d == '\t' || d == '\n' || d == '\r' || d == ':' ||
                d == '{' || d == '}' || d == '"')
                break;
            ++at;
        }
        if (at == from) {
            why = at_line(line, murvelin::word::rd_ci_bad_char);
            return bad;
        }
        value = text.substr(from, at - from);
        return word;
    }
};

// "56 bytes (static)" read into n.
bool read_frame(std::string_view s, ci_node &n)
{
    std::uint64_t v = 0;
    std::size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (v > (UINT64_MAX - 9) / 10)
            return false;
        v = v * 10 + static_cast<unsigned>(s[i] - '0');
    }
    if (i == 0)
        return false;
    s.remove_prefix(i);
    if (s == " bytes (static)")
        n.kind = frame_kind::fixed;
    else if (s == " bytes (dynamic)")
        n.kind = frame_kind::dynamic;
    else if (s == " bytes (dynamic,bounded)")
        n.kind = frame_kind::bounded;
    else
        return false;
    n.bytes = v;
    return true;
}

// The file of "main.c:28:52" (its last two fields numbers), or "".
std::string_view place_file(std::string_view s)
{
    for (int field = 0; field < 2; ++field) {
        std::size_t colon = s.rfind(':');
        if (colon == std::string_view::npos || colon + 1 == s.size())
            return {};
        for (std::size_t i = colon + 1; i < s.size(); ++i)
            if (s[i] < '0' || s[i] > '9')
                return {};
        s = s.substr(0, colon);
    }
    return s;
}

// A node's label: "name\nfile:line:col\nN bytes (kind)", the last line
// only where the function is compiled here.
bool read_label(std::string_view label, ci_node &n)
{
    std::size_t first = label.find('\n');
    if (first == std::string_view::npos)
        return true; // a name alone: nothing to learn
    std::string_view rest = label.substr(first + 1);
    std::size_t second = rest.find('\n');
    n.file = std::string(place_file(rest.substr(0, second)));
    if (second == std::string_view::npos)
        return true;
    n.defined = true;
    return read_frame(rest.substr(second + 1), n);
}

} // namespace

void split_title(std::string_view title, std::string_view &file,
                 std::string_view &name)
{
    // Assembler names hold no ':'; a path may (a drive letter).
    std::size_t colon = title.rfind(':');
    if (colon == std::string_view::npos) {
        file = {};
        name = title;
    } else {
        file = title.substr(0, colon);
        name = title.substr(colon + 1);
    }
}

namespace {

// One node's or edge's braces, after its key and colon, appended to
// out; false with why where it is damaged.
bool read_item(vcg_lexer &lex, bool node, call_info &out, std::string &why)
{
    std::string_view value; // views text or buf, until the next token
    std::string buf;
    vcg_lexer::kind k;
    auto fail = [&](word what) {
        why = at_line(lex.line, what);
        return false;
    };
    if (lex.next(value, buf, why) != vcg_lexer::open)
        return why.empty() ? fail(word::rd_ci_want_open) : false;
    ci_node n;
    ci_edge e;
    bool framed = true; // the last label read as a frame
    bool has_title = false;
    bool has_from = false;
    bool has_to = false;
    for (;;) {
        k = lex.next(value, buf, why);
        if (k == vcg_lexer::close)
            break;
        if (k != vcg_lexer::word)
            return why.empty() ? fail(word::rd_ci_no_close) : false;
        std::string_view attr = value; // a word: in text
        if (lex.next(value, buf, why) != vcg_lexer::colon)
            return why.empty() ? fail(word::rd_ci_want_colon) : false;
        k = lex.next(value, buf, why);
        if (k != vcg_lexer::word && k != vcg_lexer::string)
            return why.empty() ? fail(word::rd_ci_want_value) : false;
        if (attr == "title") {
            n.title.assign(value);
            has_title = true;
        } else if (attr == "label") {
            // Read at once, since value lasts only to the next
            // token; the last label counts.
            if (node) {
                n.file.clear();
                n.bytes = 0;
                n.kind = frame_kind::fixed;
                n.defined = false;
                framed = read_label(value, n);
            } else
                e.where.assign(value);
        } else if (attr == "sourcename") {
            e.from.assign(value);
            has_from = true;
        } else if (attr == "targetname") {
            e.to.assign(value);
            has_to = true;
        }
    }
    if (node) {
        if (!has_title || n.title.empty())
            return fail(word::rd_ci_untitled);
        if (!framed)
            return fail(word::rd_ci_frame);
        out.nodes.push_back(std::move(n));
    } else {
        if (!has_from || !has_to || e.from.empty() || e.to.empty())
            return fail(word::rd_ci_edge_ends);
        out.edges.push_back(std::move(e));
    }
    return true;
}

} // namespace

bool read_call_info(std::string_view text, call_info &out, std::string &why)
{
    vcg_lexer lex{text};
    std::string_view value; // views text or buf, until the next token
    std::string buf;
    std::string_view key; // a word: in text
    unsigned depth = 0;
    unsigned graphs = 0;
    auto fail = [&](word what) {
        why = at_line(lex.line, what);
        return false;
    };
    for (;;) {
        vcg_lexer::kind k = lex.next(value, buf, why);
        if (k == vcg_lexer::bad)
            return false;
        if (k == vcg_lexer::end)
            break;
        if (k == vcg_lexer::close) {
            if (depth == 0)
                return fail(word::rd_ci_close_alone);
            --depth;
            continue;
        }
        if (k != vcg_lexer::word)
            return fail(word::rd_ci_want_key);
        key = value;
        if (lex.next(value, buf, why) != vcg_lexer::colon)
            return why.empty() ? fail(word::rd_ci_want_colon) : false;
        if (key == "graph") {
            if (lex.next(value, buf, why) != vcg_lexer::open)
                return why.empty() ? fail(word::rd_ci_want_open) : false;
            // GCC writes one graph per file, never one inside another.
            if (depth != 0)
                return fail(word::rd_ci_nested);
            ++depth;
            ++graphs;
            continue;
        }
        if (depth == 0)
            return fail(word::rd_ci_outside);
        if (key == "node" || key == "edge") {
            if (!read_item(lex, key == "node", out, why))
                return false;
            continue;
        }
        // An attribute of the graph itself (its title).
        k = lex.next(value, buf, why);
        if (k != vcg_lexer::word && k != vcg_lexer::string)
            return why.empty() ? fail(word::rd_ci_want_value) : false;
    }
    if (depth != 0)
        return fail(word::rd_ci_no_close_end);
    if (graphs == 0)
        return fail(word::rd_ci_no_graph);
    return true;
}

bool read_stack_usage(std::string_view text, std::vector<su_line> &out,
                      std::string &why)
{
    unsigned number = 0;
    while (!text.empty()) {
        ++number;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size()
                                                         : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        auto fail = [&](word what) {
            why = at_line(number, what);
            return false;
        };
        std::size_t tab = line.find('\t');
        std::size_t tab2 =
            tab == std::string_view::npos ? tab : line.find('\t', tab + 1);
        if (tab2 == std::string_view::npos)
            return fail(word::rd_su_fields);
        std::string_view place = line.substr(0, tab);
        su_line s;
        ci_node n;
        std::string frame(line.substr(tab + 1, tab2 - tab - 1));
        frame += " bytes (";
        frame += line.substr(tab2 + 1);
        frame += ')';
        if (!read_frame(frame, n))
            return fail(word::rd_su_frame);
        s.bytes = n.bytes;
        s.kind = n.kind;
        // "file:line:col:name": the first ':' followed by two numbers,
        // since a C++ name holds ':' and a path may.
        std::size_t name_at = std::string_view::npos;
        for (std::size_t c = place.find(':'); c != std::string_view::npos;
             c = place.find(':', c + 1)) {
            std::size_t i = c + 1;
            std::size_t fields = 0;
            while (fields < 2) {
                std::size_t d = i;
                while (d < place.size() && place[d] >= '0' && place[d] <= '9')
                    ++d;
                if (d == i || d == place.size() || place[d] != ':')
                    break;
                i = d + 1;
                ++fields;
            }
            if (fields == 2) {
                s.file = std::string(place.substr(0, c));
                name_at = i;
                break;
            }
        }
        if (name_at == std::string_view::npos || name_at == place.size())
            return fail(word::rd_su_place);
        s.name = std::string(place.substr(name_at));
        out.push_back(std::move(s));
    }
    return true;
}

std::string_view without_return_type(std::string_view name)
{
    // The return type ends at the last space, outside <> and (), before
    // the parameters' '('.
    int angle = 0;
    int paren = 0;
    std::size_t cut = std::string_view::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '<')
            ++angle;
        else if (c == '>' && angle > 0)
            --angle;
        else if (c == '(') {
            if (angle == 0 && paren == 0 &&
                !(i >= 8 && name.substr(i - 8, 8) == "operator"))
                break;
            ++paren;
        } else if (c == ')' && paren > 0)
            --paren;
        else if (c == ' ' && angle == 0 && paren == 0) {
            // "operator new", "operator<<": part of the name, not a type.
            if (i >= 8 && name.substr(i - 8, 8) == "operator")
                continue;
            cut = i;
        }
    }
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

} // namespace murvelin
