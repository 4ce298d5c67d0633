// A deliberately plain second counter for the tests and the fuzz target to
// hold the real one against: cut the text at 0x1A, split it on the six
// white-space characters, add each token's two digits until one is missing.
#ifndef MURVELIN_REFERENCE_COUNT_H
#define MURVELIN_REFERENCE_COUNT_H

#include <cstdint>
#include <cstring>
#include <string>

struct reference_result {
    std::uint64_t total = 0;
    std::uint64_t stop_token = 0; // 1-based; 0 when counted to the end
    std::uint64_t tokens = 0;     // up to the one that stops the count
};

// either_case: lower-case digits too, as the memory map reads them.
inline int reference_digit(char c, bool either_case = false)
{
    const char *digits = "0123456789ABCDEF";
    const char *at = c != '\0' ? std::strchr(digits, c) : nullptr;
    if (at == nullptr && either_case && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return at != nullptr ? static_cast<int>(at - digits) : -1;
}

inline reference_result reference_count(std::string text,
                                        bool either_case = false)
{
    text = text.substr(0, text.find('\x1a'));
    reference_result r;
    std::uint64_t number = 0;
    std::size_t at = 0;
    const char *white = " \t\n\v\f\r";
    for (;;) {
        at = text.find_first_not_of(white, at);
        if (at == std::string::npos)
            return r;
        std::size_t stop = text.find_first_of(white, at);
        std::string token = text.substr(at, stop - at);
        ++number;
        r.tokens = number;
        int high =
            token.size() > 1 ? reference_digit(token[1], either_case) : -1;
        if (high < 0) {
            r.stop_token = number;
            return r;
        }
        r.total += static_cast<std::uint64_t>(16 * high);
        int low =
            token.size() > 2 ? reference_digit(token[2], either_case) : -1;
        if (low < 0) {
            r.stop_token = number;
            return r;
        }
        r.total += static_cast<std::uint64_t>(low);
        if (stop == std::string::npos)
            return r;
        at = stop;
    }
}

#endif
