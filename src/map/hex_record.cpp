#include "map/hex_record.h"

namespace {

int digit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

// The byte of the digit pair at p, or -1 where one is no digit.
int pair_at(const char *p)
{
    int hi = digit(p[0]), lo = digit(p[1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// The length each record type must have, or -1 for any.
int fixed_length(record_kind k)
{
    switch (k) {
    case record_kind::data:
        return -1;
    case record_kind::end:
        return 0;
    case record_kind::segment:
    case record_kind::linear:
        return 2;
    case record_kind::start_segment:
    case record_kind::start_linear:
        return 4;
    }
    return -1;
}

} // namespace

hex_record read_record(const char *t, std::size_t n)
{
    hex_record r;
    int len = n >= 3 ? pair_at(t + 1) : -1;
    if (len < 0 || t[0] != ':' || n != 11 + 2 * static_cast<std::size_t>(len)) {
        r.fault = record_fault::length;
        return r;
    }
    r.length = static_cast<unsigned>(len);
    unsigned sum = 0;
    int bytes[5 + 4]; // the head, and the value of a fixed-length type
    for (std::size_t i = 0; i < 5 + r.length; ++i) {
        int b = pair_at(t + 1 + 2 * i);
        if (b < 0) {
            r.fault = record_fault::length;
            return r;
        }
        if (i < 9)
            bytes[i] = b;
        sum += static_cast<unsigned>(b);
    }
    r.offset = static_cast<unsigned>(bytes[1] * 256 + bytes[2]);
    if (bytes[3] > 5) {
        r.fault = record_fault::type;
        return r;
    }
    r.kind = static_cast<record_kind>(bytes[3]);
    int want = fixed_length(r.kind);
    if (want >= 0 && static_cast<unsigned>(want) != r.length) {
        r.fault = record_fault::size;
        return r;
    }
    for (unsigned i = 0; i < r.length && i < 4; ++i)
        r.value = r.value << 8 | static_cast<std::uint32_t>(bytes[4 + i]);
    if (r.kind == record_kind::segment)
        r.value <<= 4;
    else if (r.kind == record_kind::linear)
        r.value <<= 16;
    if ((sum & 0xFF) != 0)
        r.fault = record_fault::checksum;
    return r;
}
