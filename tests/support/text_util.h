// Small text helpers shared by the tests.
#ifndef MURVELIN_TEXT_UTIL_H
#define MURVELIN_TEXT_UTIL_H

#include <cstdio>
#include <random>
#include <string>
#include <vector>

// A temporary file that holds text, open for reading from its start;
// removed when it goes.
struct temp_file {
    std::FILE *fp;
    explicit temp_file(const std::string &text) : fp(std::tmpfile())
    {
        std::fwrite(text.data(), 1, text.size(), fp);
        std::rewind(fp);
    }
    temp_file(const temp_file &) = delete;
    temp_file &operator=(const temp_file &) = delete;
    ~temp_file() { std::fclose(fp); }
};

// s, n times over.
inline std::string repeat(const std::string &s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// A random HEX text: records with length fields of every value, long
// bodies of any bytes and every kind of white space, and, once in trouble
// pieces, what ends or stops a count (0x1A, lower case, short tokens,
// control bytes).
inline std::string random_text(std::mt19937 &rng, int pieces, unsigned trouble)
{
    const std::string hex = "0123456789ABCDEF";
    const std::string white = " \t\n\v\f\r";
    const std::string body =
        std::string("0123456789ABCDEFabc:\x01\x7f\xff") + '\0';
    const std::string troubles[] = {":",        ":1",
                                    ":1a00",    ":a0",
                                    "\x1a",     std::string(1, '\0'),
                                    "\x01\x7f", ":0G",
                                    "ABC",      std::string(200, 'F')};
    std::string text;
    for (int i = 0; i < pieces; ++i) {
        if (trouble != 0 && rng() % trouble == 0) {
            text += troubles[rng() % 10];
        } else {
            text += ':';
            text += hex[rng() % 16];
            text += hex[rng() % 16];
            for (auto n = rng() % 120; n > 0; --n)
                text += body[rng() % body.size()];
        }
        for (auto n = 1 + rng() % 3; n > 0; --n)
            text += white[rng() % white.size()];
    }
    return text;
}

inline std::vector<size_t> random_sizes(std::mt19937 &rng, int n, unsigned most)
{
    std::vector<size_t> sizes;
    for (int i = 0; i < n; ++i)
        sizes.push_back(1 + rng() % most);
    return sizes;
}

#endif
