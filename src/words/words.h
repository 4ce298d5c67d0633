// The texts murvelin-verlauf shows people, in each language it speaks, by
// key: the tables are de/ and en/ (a file per area of the code, in the
// order de.inc and en.inc list them). A key is a line of the German table;
// the English table has the same keys in the same order, each text with
// the same printf conversions in the same order, or the build stops.
//
// A text that is printed with arguments is checked against them where it
// is used (say<word::k>(...), format<word::k>(...)): the conversions of the
// German text must fit the arguments' types, as the compiler checks a
// literal format.
#ifndef MURVELIN_WORDS_H
#define MURVELIN_WORDS_H

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace murvelin {

enum class language : unsigned char { de, en };

enum class word : unsigned short {
#define W(key, text) key,
#include "words/de.inc"
#undef W
    count_
};

constexpr std::size_t word_count = static_cast<std::size_t>(word::count_);

namespace words_de {
// A text may be several literals in a row, as a long one is written.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
inline constexpr std::string_view table[] = {
#define W(key, text) text,
#include "words/de.inc"
#undef W
};
// NOLINTEND(bugprone-suspicious-missing-comma)
} // namespace words_de

// The language of the run: German unless main chose another (speak: the
// command line or MURVELIN_SPRACHE) before any work began, or a target
// file asked for one that neither chose (speak_default, before the file's
// targets are worked on). It is the process's, as its locale is, and does
// not change once a thread may read it.
void speak(language l);
void speak_default(language l);
language spoken();

// The text of k in the language of the run, or in l; NUL-terminated.
std::string_view text(word k);
std::string_view text(word k, language l);

// "de" or "en" to the language; false for any other.
bool language_of(std::string_view name, language &out);

// What a conversion of printf takes, after the default promotions.
enum class arg_kind : unsigned char {
    none,
    text,
    int32,
    int64,
    floating,
    pointer,
    bad
};

template <class A> constexpr arg_kind kind_of()
{
    using T = std::decay_t<A>;
    if constexpr (std::is_same_v<T, const char *> || std::is_same_v<T, char *>)
        return arg_kind::text;
    else if constexpr (std::is_floating_point_v<T>)
        return arg_kind::floating;
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return sizeof(T) <= 4 ? arg_kind::int32 : arg_kind::int64;
    else if constexpr (std::is_pointer_v<T>)
        return arg_kind::pointer;
    else
        return arg_kind::bad;
}

// The conversions of a printf format, one by one: next() gives the kind
// that each takes ('*' a width or precision of its own, an int), none at
// the end, bad where the format is none printf reads. The conversion seen
// last is [start, start + length).
struct conversions {
    std::string_view f;
    std::size_t at = 0;
    std::size_t start = 0;
    std::size_t length = 0;
    int stars = 0; // '*' still to give before the conversion itself
    arg_kind pending = arg_kind::none;

    constexpr arg_kind next()
    {
        if (stars > 0) {
            --stars;
            return arg_kind::int32;
        }
        if (pending != arg_kind::none) {
            arg_kind k = pending;
            pending = arg_kind::none;
            return k;
        }
        while (at < f.size()) {
            if (f[at] != '%') {
                ++at;
                continue;
            }
            start = at++;
            if (at < f.size() && f[at] == '%') {
                ++at;
                continue;
            }
            int star = skip_flags_and_width();
            int wide = skip_length();
            if (at >= f.size())
                return arg_kind::bad;
            arg_kind k = kind_for(f[at++], wide);
            length = at - start;
            if (k == arg_kind::bad || star == 0)
                return k;
            stars = star - 1;
            pending = k;
            return arg_kind::int32;
        }
        return arg_kind::none;
    }

  private:
    constexpr bool at_one_of(std::string_view chars) const
    {
        if (at >= f.size())
            return false;
        for (char c : chars)
            if (f[at] == c)
                return true;
        return false;
    }

    // Past the flags, the width and the precision: how many of them are
    // '*' (each an int argument of its own).
    constexpr int skip_flags_and_width()
    {
        while (at_one_of("-+ #0'"))
            ++at;
        int star = 0;
        if (at_one_of("*")) {
            ++star;
            ++at;
        }
        while (at_one_of("0123456789"))
            ++at;
        if (at_one_of(".")) {
            ++at;
            if (at_one_of("*")) {
                ++star;
                ++at;
            }
            while (at_one_of("0123456789"))
                ++at;
        }
        return star;
    }

    // Past the length: 0 int, 1 long, 2 long long or 64 bits, 3 size_t.
    constexpr int skip_length()
    {
        if (f.substr(at, 3) == "I64") {
            at += 3;
            return 2;
        }
        if (f.substr(at, 2) == "ll") {
            at += 2;
            return 2;
        }
        if (at_one_of("l")) {
            ++at;
            return 1;
        }
        if (at_one_of("zjt")) {
            ++at;
            return 3;
        }
        while (at_one_of("h"))
            ++at;
        return 0;
    }

    static constexpr arg_kind kind_for(char c, int wide)
    {
        std::size_t bytes = wide == 0   ? 4
                            : wide == 1 ? sizeof(long)
                            : wide == 2 ? 8
                                        : sizeof(std::size_t);
        switch (c) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            return bytes == 4 ? arg_kind::int32 : arg_kind::int64;
        case 'c':
            return wide == 0 ? arg_kind::int32 : arg_kind::bad;
        case 's':
            return wide == 0 ? arg_kind::text : arg_kind::bad;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            return arg_kind::floating;
        case 'p':
            return arg_kind::pointer;
        default:
            return arg_kind::bad;
        }
    }
};

// The arguments' kinds fit the conversions of format f, one by one and
// all of them.
template <class... A> constexpr bool fits(std::string_view f)
{
    constexpr arg_kind given[] = {kind_of<A>()..., arg_kind::none};
    conversions c{f};
    for (arg_kind g : given) {
        arg_kind want = c.next();
        if (want != g || want == arg_kind::bad)
            return false;
        if (want == arg_kind::none)
            return true;
    }
    return false;
}

template <word k> constexpr std::string_view german()
{
    return words_de::table[static_cast<std::size_t>(k)];
}

// printf's work on a format that is a text of the table: what the
// templates below call once they have checked the arguments.
std::string format_list(const char *format, ...);
int put_list(std::FILE *out, const char *format, ...);

// Text k with its arguments, as a string or onto a stream (printf's
// result).
template <word k, class... A> std::string format(A... args)
{
    static_assert(fits<A...>(german<k>()), "the arguments fit the text");
    return format_list(text(k).data(), args...);
}

template <word k, class... A> int put(std::FILE *out, A... args)
{
    static_assert(fits<A...>(german<k>()), "the arguments fit the text");
    return put_list(out, text(k).data(), args...);
}

} // namespace murvelin

#endif
