/*
 * Reads a target file's text whole into memory and measures how deeply its TOML nests before a
 * parser sees it. The depth scan is one pass over the bytes that skips comments and strings, so
 * dots and brackets inside them don't count. Both functions report through their return value and
 * an out parameter, but only the reading one tells the user its error.
 */
#include "verlauf/targets/toml_depth.h"

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

// Where a string that begins at i ends: the index past its closing quote
// (or the text's end, which the parser then refuses).
std::size_t string_end(const std::string &text, std::size_t i)
{
    char q = text[i];
    // An empty "" followed by anything but a third quote gives n = 1, and the loop below then
    // stops at once on the closing quote.
    std::size_t n = text.compare(i, 3, std::string(3, q)) == 0 ? 3 : 1;
    std::size_t j = i + n;
    // A backslash escapes only in double quotes, so "a\"b" runs on past its inner quote while 'a\'
    // ends at its second quote. The step of 2 may pass the text's end, hence the clamp in the
    // return.
    while (j < text.size() && text.compare(j, n, std::string(n, q)) != 0 &&
           (n == 3 || text[j] != '\n'))
        j += q == '"' && text[j] == '\\' ? 2 : 1;
    return j + n < text.size() ? j + n : text.size();
}

} // namespace

bool too_deep(const std::string &text, text_place &where)
{
    unsigned parts = 0; // dots since the last =, comma, bracket or line end
    // Not reset at a line end, since an array may span lines.
    unsigned depth = 0; // brackets open
    text_place p;
    std::size_t i = 0;
    auto pass_to = [&](std::size_t end) { // i moved to end, p with it
        for (; i < end; ++i)
            p = text[i] == '\n' ? text_place{p.line + 1, 1}
                                : text_place{p.line, p.column + 1};
    };
    while (i < text.size()) {
        char c = text[i];
        if (c == '#') {
            std::size_t eol = text.find('\n', i);
            pass_to(eol == std::string::npos ? text.size() : eol);
            continue;
        }
        if (c == '"' || c == '\'') {
            pass_to(string_end(text, i));
            continue;
        }
        if (c == '.')
            ++parts;
        else if (c == '[' || c == '{')
            ++depth;
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
        if (c == '\n' || c == '=' || c == ',' || c == '[' || c == '{' ||
            c == ']' || c == '}')
            parts = 0;
        // Dots number one less than the parts they join, so max_depth dots already mean max_depth
        // + 1 parts; brackets are counted directly, hence > there.
        if (parts >= max_depth || depth > max_depth) {
            where = p;
            return true;
        }
        pass_to(i + 1);
    }
    return false;
}

bool read_target_text(const char *name, std::string &text)
{
    // Asked before opening, as opening a FIFO could block.
    file_kind k = kind_of(name);
    if (k == file_kind::other || k == file_kind::folder) {
        say<word::name_cause>(
            name, k == file_kind::folder
                      ? cause_text(EISDIR)
                      : murvelin::text(word::tgt_not_regular).data());
        return false;
    }
    int err = 0;
    std::FILE *fp = open_to_read(name, "rb", err);
    if (fp == nullptr) {
        say_cause(name, err);
        return false;
    }
    bool ok = regular_size(fp) >= 0;
    if (!ok)
        say<word::name_cause>(name,
                              murvelin::text(word::tgt_not_regular).data());
    char block[16384];
    // Appends, so the caller passes an empty text; after a failure it may hold a partial read.
    for (std::size_t n; ok && (n = std::fread(block, 1, sizeof block, fp)) > 0;)
        text.append(block, n);
    if (ok && std::ferror(fp) != 0) {
        say_cause(name, errno != 0 ? errno : EIO);
        ok = false;
    }
    if (ok && text.size() > max_file_size) {
        say<word::tgt_too_large>(name);
        ok = false;
    }
    std::fclose(fp);
    return ok;
}

} // namespace murvelin
