// Intel HEX records written by the tests, each with its checksum.
#ifndef MURVELIN_HEX_RECORDS_H
#define MURVELIN_HEX_RECORDS_H

#include <cstdio>
#include <string>
#include <vector>

// A record of type at offset holding data, ended by eol; add spoils the
// checksum by that much.
inline std::string hex_record_text(unsigned type, unsigned offset,
                                   std::vector<unsigned> data, int add,
                                   const char *eol)
{
    std::vector<unsigned> b = {static_cast<unsigned>(data.size()),
                               offset >> 8 & 0xFF, offset & 0xFF, type};
    b.insert(b.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (unsigned x : b)
        sum += x;
    b.push_back((0x100 - (sum & 0xFF) + static_cast<unsigned>(add)) & 0xFF);
    std::string s = ":";
    char d[3];
    for (unsigned x : b) {
        std::snprintf(d, sizeof d, "%02X", x);
        s += d;
    }
    return s + eol;
}

#endif
