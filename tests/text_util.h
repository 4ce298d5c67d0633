// Small text helpers shared by the tests.
#ifndef MURVELIN_TEXT_UTIL_H
#define MURVELIN_TEXT_UTIL_H

#include <string>

// s, n times over.
inline std::string repeat(const std::string &s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

#endif
