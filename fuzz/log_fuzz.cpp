// libFuzzer target: random bytes as a usage log. The reader must find
// exactly the entries that a plain line-by-line reference finds, with the
// same line numbers and totals; and so must the log read in ranges of any
// size, each from its own bytes.
#include "log/log_range.h"
#include "log/log_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace murvelin;

namespace {

struct found {
    std::uint64_t line;
    std::uint64_t bytes;
    bool operator==(const found &o) const
    {
        return line == o.line && bytes == o.bytes;
    }
};

bool leap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// An entry as the writer writes it, checked the slow and obvious way.
bool reference_entry(const std::string &line, std::uint64_t &bytes)
{
    static const std::regex form(
        "(0|[1-9][0-9]*), Byte, (Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "( [1-9]|[1-3][0-9]) ([01][0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9]|60) "
        "([0-9]{4})");
    std::smatch m;
    if (!std::regex_match(line, m, form))
        return false;
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    int month = static_cast<int>(months.find(m[3].str()) / 3) + 1;
    int day = std::stoi(m[4].str());
    int year = std::stoi(m[8].str());
    const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int most = month == 2 && leap(year) ? 29 : days[month - 1];
    const std::string digits = m[1].str();
    const std::string limit = "18446744073709551615";
    if (day > most || digits.size() > limit.size() ||
        (digits.size() == limit.size() && digits > limit))
        return false;
    bytes = std::stoull(digits);
    return true;
}

std::vector<found> reference_read(const std::string &text)
{
    std::vector<found> r;
    std::uint64_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t lf = text.find('\n', at);
        std::string line = text.substr(
            at, lf == std::string::npos ? std::string::npos : lf - at);
        if (lf != std::string::npos && !line.empty() && line.back() == '\r')
            line.pop_back();
        ++number;
        std::uint64_t bytes = 0;
        if (reference_entry(line, bytes))
            r.push_back({number, bytes});
        at = lf == std::string::npos ? text.size() : lf + 1;
    }
    return r;
}

// The entries of text read in ranges of k bytes, numbered across them;
// lines: all lines, entries or not.
std::vector<found> read_in_ranges(const std::string &text, std::uint64_t k,
                                  std::uint64_t &lines)
{
    std::vector<found> r;
    range_lines got;
    lines = 0;
    for (std::uint64_t start = 0; start < text.size(); start += k) {
        std::uint64_t end = std::min<std::uint64_t>(start + k, text.size());
        range_span span = span_of(start, end, text.size());
        lines_of_range(text.data() + span.from, start, end, text.size(), got);
        if (got.entries.size() + got.skipped.size() != got.lines)
            std::abort();
        for (const range_entry &x : got.entries)
            r.push_back({lines + x.line, x.e.bytes});
        lines += got.lines;
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::FILE *fp = fmemopen(const_cast<char *>(text.data()), size, "rb");
    if (fp == nullptr)
        return 0;
    auto r = std::make_unique<log_reader>();
    r->fp = fp;
    std::vector<found> got;
    log_entry e{};
    for (read_outcome o; (o = next_entry(*r, e)) != read_outcome::end;) {
        if (o == read_outcome::error)
            std::abort(); // memory cannot fail to be read
        if (o == read_outcome::entry)
            got.push_back({r->line, e.bytes});
    }
    std::fclose(fp);
    const std::vector<found> want = reference_read(text);
    if (got != want) {
        std::fprintf(stderr, "mismatch: reader found %zu entries\n",
                     got.size());
        std::abort();
    }
    // In ranges: a size from the first byte, from 1 to 64.
    std::uint64_t lines = 0;
    if (read_in_ranges(text, 1 + data[0] % 64, lines) != want ||
        lines != r->line) {
        std::fprintf(stderr, "mismatch: read in ranges of %d bytes\n",
                     1 + data[0] % 64);
        std::abort();
    }
    // The last entry, found from the end of a real file.
    std::FILE *file = std::tmpfile();
    if (file == nullptr)
        return 0;
    std::fwrite(text.data(), 1, size, file);
    std::fflush(file);
    int err = 0;
    std::uint64_t passed = 0;
    read_outcome last = last_entry(file, e, err, passed);
    std::fclose(file);
    // Lines after the last entry, all of them no entry.
    std::uint64_t after = r->line - (want.empty() ? 0 : want.back().line);
    bool same =
        passed == after && (want.empty() ? last == read_outcome::end
                                         : last == read_outcome::entry &&
                                               e.bytes == want.back().bytes);
    if (!same) {
        std::fprintf(stderr, "mismatch: the last entry from the end\n");
        std::abort();
    }
    return 0;
}
