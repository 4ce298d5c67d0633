/*
 * Reads the growth that commit messages accept on purpose and adds it up by target. read_trailers
 * splits the text into commit and message, finds the keyed lines and hands what follows the key to
 * read_accepted, whose answer decides between the accepted and the bad list. accepted_for and
 * reasons_for then go through the accepted list and both leave out what repeated finds, so that
 * the sum and the reasons cover the same trailers.
 */
#include "verlauf/judge/accepted.h"

#include <cstdint>

#include "util/numbers.h"

namespace murvelin {

namespace {

// The keys in both languages: data a program reads, the same in every run.
const char *const keys[] = {"Groesse-akzeptiert:", "Size-accepted:"};

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of the key line starts with, 0 for none.
std::size_t key_length(const std::string &line)
{
    for (const char *key : keys) {
        std::size_t n = 0;
        // A line shorter than the key stops before the key's terminator and so does not match.
        while (key[n] != '\0' && n < line.size() &&
               lower(line[n]) == lower(key[n]))
            ++n;
        if (key[n] == '\0')
            return n;
    }
    return 0;
}

std::string trimmed_blanks(const std::string &s)
{
    std::size_t from = 0;
    std::size_t to = s.size();
    while (from < to && blank(s[from]))
        ++from;
    // A carriage return is dropped at the end alone, so lines ended by CR LF read like others.
    while (to > from && (blank(s[to - 1]) || s[to - 1] == '\r'))
        --to;
    return s.substr(from, to - from);
}

// The next word of s from at, blanks before it passed over.
std::string next_word(const std::string &s, std::size_t &at)
{
    while (at < s.size() && blank(s[at]))
        ++at;
    std::size_t from = at;
    while (at < s.size() && !blank(s[at]))
        ++at;
    return s.substr(from, at - from);
}

} // namespace

bool read_accepted(const std::string &text, accepted_growth &out, word &why)
{
    std::string s = trimmed_blanks(text);
    std::size_t at = 0;
    std::string name = next_word(s, at);
    std::string size = next_word(s, at);
    // In "+2048 USB-Stack" the target is missing: without the test for '+' the size would pass for
    // its name.
    if (name.empty() || name[0] == '+') {
        why = word::accept_no_target;
        return false;
    }
    std::uint64_t bytes = 0;
    if (size.size() < 2 || size[0] != '+' ||
        !read_size(size.c_str() + 1, bytes)) {
        why = word::accept_bad_size;
        return false;
    }
    // at stands on the blank after the size or at the end of s, so substr stays in range.
    std::string reason = trimmed_blanks(s.substr(at));
    if (reason.empty()) {
        why = word::accept_no_reason;
        return false;
    }
    // out is written once all three parts are read, so a false leaves it as it was; its commit is
    // the caller's to set.
    out.target = name;
    out.bytes = bytes;
    out.reason = reason;
    return true;
}

trailers read_trailers(const std::string &messages)
{
    trailers t;
    for (std::size_t at = 0; at < messages.size();) {
        // With no NUL ahead, what is left is no record, such as the line end after the last one.
        std::size_t a = messages.find('\0', at);
        if (a == std::string::npos)
            break;
        std::size_t b = messages.find('\0', a + 1);
        // A last message without its NUL still counts, up to the end of the text.
        if (b == std::string::npos)
            b = messages.size();
        // git puts a line end between records: the id is the last line.
        std::string commit = trimmed_blanks(messages.substr(at, a - at));
        while (!commit.empty() && commit[0] == '\n')
            commit.erase(0, 1);
        std::string body = messages.substr(a + 1, b - a - 1);
        for (std::size_t from = 0; from < body.size();) {
            std::size_t end = body.find('\n', from);
            if (end == std::string::npos)
                end = body.size();
            // Trimming first lets an indented line count, and makes k an offset into the trimmed
            // line.
            std::string line = trimmed_blanks(body.substr(from, end - from));
            from = end + 1;
            std::size_t k = key_length(line);
            if (k == 0)
                continue;
            accepted_growth g;
            word why = word::accept_no_target;
            if (read_accepted(line.substr(k), g, why)) {
                g.commit = commit;
                t.accepted.push_back(std::move(g));
            } else {
                t.bad.push_back({commit, line, why});
            }
        }
        at = b + 1;
    }
    return t;
}

std::string accepted_line(const accepted_growth &a)
{
    return a.target + " +" + std::to_string(a.bytes) + " " + a.reason;
}

namespace {

// Whether all[i] repeats an earlier trailer of its target word for word
// (a squash merge's body or a cherry-pick copies the commit's lines).
bool repeated(const std::vector<accepted_growth> &all, std::size_t i)
{
    // The commit is not compared: the same line from two commits counts once, for the first.
    for (std::size_t j = 0; j < i; ++j)
        if (all[j].target == all[i].target && all[j].bytes == all[i].bytes &&
            all[j].reason == all[i].reason)
            return true;
    return false;
}

} // namespace

std::uint64_t accepted_for(const std::vector<accepted_growth> &all,
                           const std::string &target)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const accepted_growth &a = all[i];
        // UINT64_MAX - sum is the room left: a larger growth pins the sum at UINT64_MAX, where
        // adding would wrap round to a small number.
        if (a.target == target && !repeated(all, i))
            sum = a.bytes > UINT64_MAX - sum ? UINT64_MAX : sum + a.bytes;
    }
    return sum;
}

std::string reasons_for(const std::vector<accepted_growth> &all,
                        const std::string &target)
{
    std::string r;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].target == target && !repeated(all, i))
            r += (r.empty() ? "" : "; ") + all[i].reason;
    return r;
}

} // namespace murvelin
