// Apart from words.cpp, which murvelin links too: this needs the C++
// library, murvelin only the C library.
#include "words/words.h"

#include <cstdarg>

namespace murvelin {

std::string format_list(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0)
        return {};
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n), '\0');
    va_start(args, format);
    std::vsnprintf(&out[0], out.size() + 1, format, args);
    va_end(args);
    return out;
}

int put_list(std::FILE *out, const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    int n = std::vfprintf(out, format, args);
    va_end(args);
    return n;
}

} // namespace murvelin
