/*
 * Keeps a build's fingerprint as a small text beside its log, reads it back, and collects the
 * compiler names from an ELF file's .comment section. On the way out, save_print has print_text
 * build the lines, with put_value escaping the values; on the way in, read_print takes them apart
 * through split, which undoes the escaping. The header line carries the entry of the build, and
 * the functions that look a fingerprint up return it only where that entry matches the expected
 * one. A fingerprint without any content is neither written nor returned.
 */
#include "verlauf/record/build_print.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "verlauf/history/history.h"
#include "verlauf/judge/compare.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/record/record.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

// A few identifications take some dozen bytes each: one far larger is
// damaged.
constexpr std::uint64_t max_comment = std::uint64_t{64} << 10;
// The file holds a few lines.
constexpr std::int64_t max_print_size = std::int64_t{64} << 10;

void put_value(std::string &out, const std::string &v)
{
    // The backslash has to be escaped too, or split could not tell an escaped tab from a backslash
    // followed by a t. The last branch builds a std::string, which gives the whole conditional
    // that type.
    for (char c : v)
        out += c == '\t'   ? "\\t"
               : c == '\n' ? "\\n"
               : c == '\\' ? "\\\\"
                           : std::string(1, c);
}

// A line's key and value, unescaped; false where it is none.
bool split(const std::string &line, std::string &key, std::string &value)
{
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos)
        return false;
    key = line.substr(0, tab);
    value.clear();
    for (std::size_t i = tab + 1; i < line.size(); ++i) {
        char c = line[i];
        // put_value never writes a raw tab into a value, so a second one means the line is not of
        // this format. The same goes for a backslash at the end of the line or before any
        // character but t, n and backslash.
        if (c == '\t')
            return false;
        if (c != '\\') {
            value += c;
            continue;
        }
        if (++i == line.size())
            return false;
        char e = line[i];
        if (e != 't' && e != 'n' && e != '\\')
            return false;
        value += e == 't' ? '\t' : e == 'n' ? '\n' : '\\';
    }
    return true;
}

bool knows_nothing(const fingerprint &p)
{
    return p.compilers.empty() && p.build_type.empty() && p.flags_hash.empty();
}

} // namespace

std::string print_path(const std::string &log)
{
    // log_ending is used as a length: for "build/fw.groesse.log" the ending takes 12 of 20
    // characters, which leaves "build/fw" for the new ending.
    return log.substr(0, log.size() - log_ending(log)) + "." + print_part;
}

std::string print_text(const fingerprint &p, const std::string &entry)
{
    // print_start ends in a space, so the header's key is that text with the version 1 directly
    // after it. The tab makes the header a key and value line like the others, which lets
    // read_print pass it through split.
    std::string s = std::string(print_start) + "1\t";
    put_value(s, entry);
    s += "\n";
    auto line = [&s](const char *key, const std::string &v) {
        s.append(key) += '\t';
        put_value(s, v);
        s += '\n';
    };
    for (const std::string &c : p.compilers)
        line("compiler", c);
    // An empty field gets no line, and read_print gives it back as empty because it resets p
    // first.
    if (!p.build_type.empty())
        line("build_type", p.build_type);
    if (!p.flags_hash.empty())
        line("flags_hash", p.flags_hash);
    return s;
}

bool read_print(const std::string &text, fingerprint &p, std::string &entry)
{
    // On a false return p and entry may be partly filled, so callers may use them only after true.
    p = fingerprint{};
    std::string start = std::string(print_start) + "1";
    std::string key;
    bool first = true;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return false; // cut short
        std::string line = text.substr(at, end - at);
        at = end + 1;
        std::string value;
        if (!split(line, key, value))
            return false;
        if (first) {
            // The first line must match the key exactly, version included, while unknown keys
            // further down are tolerated.
            if (key != start)
                return false;
            entry = value;
            first = false;
        } else if (key == "compiler")
            p.compilers.push_back(value);
        else if (key == "build_type")
            p.build_type = value;
        else if (key == "flags_hash")
            p.flags_hash = value;
        // A key of a later version is passed over.
    }
    if (first)
        return false;
    // Each name gets a NUL after it, so "A" and "B" become four bytes, and the list goes through
    // the same comment_strings as a section read by comment_of. The copy also keeps the input
    // apart from p.compilers, which receives the result.
    std::string joined;
    for (const std::string &c : p.compilers)
        joined.append(c) += '\0';
    return comment_strings(joined.data(), joined.size(), p.compilers);
}

bool comment_of(const char *name, const elf_file &e,
                std::vector<std::string> &out)
{
    out.clear();
    const elf_section *s = nullptr;
    for (const elf_section &c : e.sections)
        if (c.name == ".comment")
            s = &c;
    if (s == nullptr)
        return true;
    // read_elf checked the section to lie within the file.
    word why = word::prints_comment_unreadable;
    std::string bytes;
    // A nobits section occupies no bytes in the file, so there is nothing to read. The size is
    // checked before the buffer is made, so a damaged size cannot ask for a huge one; exactly
    // 65536 bytes is still accepted.
    if (s->type == sht_nobits)
        why = word::prints_comment_nobits;
    else if (s->size > max_comment)
        why = word::prints_comment_large;
    else {
        int err = 0;
        std::FILE *fp = open_to_read(name, "rb", err);
        bytes.resize(static_cast<std::size_t>(s->size));
        bool read = fp != nullptr &&
                    read_all_at(fp, bytes.data(), bytes.size(), s->offset, err);
        if (fp != nullptr)
            std::fclose(fp);
        if (read && comment_strings(bytes.data(), bytes.size(), out))
            return true;
        // A failed parse may have left names behind, and callers should not see half a list. The
        // reason changes only if the bytes were read; otherwise it stays "unreadable".
        out.clear();
        if (read)
            why = word::prints_comment_open;
    }
    say<word::prints_comment_damaged>(name, text(why).data());
    return false;
}

bool save_print(const std::string &log, const fingerprint &p,
                const std::string &entry)
{
    if (knows_nothing(p))
        return true;
    std::string name = print_path(log);
    return may_replace(name.c_str(), print_start,
                       text(word::prints_no_print).data()) &&
           save_text(name.c_str(), print_text(p, entry));
}

std::optional<fingerprint> print_of_entry(const std::string &text,
                                          const std::string &entry)
{
    fingerprint p;
    std::string of;
    // The entry is compared as text, so a build of the same size but another date does not match.
    // read_print has to come first, as it fills of.
    if (!read_print(text, p, of) || of != entry || knows_nothing(p))
        return std::nullopt;
    return p;
}

std::optional<std::string> print_of_build(const std::string &log)
{
    std::string name = print_path(log);
    std::optional<log_entry> last = last_log_entry(log);
    // The kind is checked before opening, since opening a FIFO for reading would wait for a
    // writer.
    if (!last || kind_of(name.c_str()) != file_kind::regular)
        return std::nullopt;
    int err = 0;
    std::FILE *fp = open_to_read(name.c_str(), "rb", err);
    if (fp == nullptr)
        return std::nullopt;
    std::string text;
    bool read = read_small_file(fp, max_print_size, text);
    std::fclose(fp);
    // One left by another build, or damaged, tells nothing of this one.
    if (!read ||
        !print_of_entry(text, entry_text(last->bytes, date_text(*last)).text))
        return std::nullopt;
    return text;
}

std::optional<fingerprint> print_of_log(const std::string &log)
{
    std::optional<std::string> text = print_of_build(log);
    if (!text)
        return std::nullopt;
    fingerprint p;
    std::string entry;
    // The result needs no check: print_of_build returned this text only after read_print had
    // accepted it.
    read_print(*text, p, entry);
    return p;
}

} // namespace murvelin
