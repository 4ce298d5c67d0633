// Text forms of the history's figures, written by hand into buffers: a row
// of a million-line log must not cost printf calls. Each put_ function
// writes at p and returns the end of what it wrote, without a terminator.
#ifndef MURVELIN_TEXT_H
#define MURVELIN_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "log/usage_log.h"
#include "verlauf/judge/change.h"

namespace murvelin {

// Room for the longest of these texts, and a terminator (and
// number_text_size).
constexpr int date_text_size = 20; // "2026-12-22 14:22:44"

// ISO 8601, with sep between date and time (' ' or 'T').
char *put_date(char *p, const log_entry &e, char sep);

// The decimal digits of v.
char *put_number(char *p, std::uint64_t v);

// x with decimals (0 or 1) places, byte for byte as printf's "%.0f" and
// "%.1f" write it (the exact binary value rounded, ties to even): a chart
// drawn again must not change. Printf's own text, cut to number_text_size
// - 1 characters, for x below zero or from 10^15 on.
char *put_fixed(char *p, double x, int decimals);

// The change, "-4" or "12" ("+12" with_plus, for people), "0".
char *put_change(char *p, change c, bool with_plus);

// The literal s, without its terminator: a copy of known size, which the
// compiler writes as a few stores.
template <std::size_t n> char *put_text(char *p, const char (&s)[n])
{
    std::memcpy(p, s, n - 1);
    return p + n - 1;
}

// The characters of s, at most most of them (a commit id: nothing to
// quote or escape).
char *put_chars(char *p, const char *s, std::size_t most);

// The n bytes at s, after blanks up to width.
char *put_right(char *p, const char *s, std::size_t n, std::size_t width);

// v right-aligned in width characters.
char *put_number_right(char *p, std::uint64_t v, std::size_t width);

// part in percent of whole with sign where asked, to a tenth, or with as
// many more decimals (up to six) as a change that is not zero needs to
// read as one: "+0,4", "+0,02", "-12,5", "0,0".
std::string fine_percent(bool negative, std::uint64_t part, std::uint64_t whole,
                         char decimal_point, bool with_plus);

// The decimal digits of v as a string.
std::string number_text(std::uint64_t v);

// s padded with blanks to width: on the left where right-aligned.
std::string padded(const std::string &s, std::size_t width, bool right);

// "32 KiB", or the bytes where no unit of 1024 divides them ("162 Bytes").
std::string exact_size(std::uint64_t bytes);

// Length of the valid UTF-8 sequence that starts at p (1 to 4), or 0 when
// the bytes there are none: a file name is bytes, JSON and XML are text.
int utf8_length(const char *p);

} // namespace murvelin

#endif
