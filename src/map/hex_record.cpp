#include "map/hex_record.h"

#include <array>

#include "map/digit_sum.h"

namespace murvelin {

namespace {

// Each character's digit value, 0x80 for one that is no hexadecimal
// digit: the pairs of a record are decoded by table, and one OR over all
// of them tells whether any was none.
constexpr std::array<unsigned char, 256> digit_table()
{
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] =
            c >= '0' && c <= '9'   ? static_cast<unsigned char>(c - '0')
            : c >= 'A' && c <= 'F' ? static_cast<unsigned char>(c - 'A' + 10)
            : c >= 'a' && c <= 'f' ? static_cast<unsigned char>(c - 'a' + 10)
                                   : 0x80;
    return t;
}

constexpr std::array<unsigned char, 256> kDigits = digit_table();

unsigned digit(char ch)
{
    return kDigits[static_cast<unsigned char>(ch)];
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

int hex_pair(const char *p)
{
    unsigned hi = digit(p[0]);
    unsigned lo = digit(p[1]);
    return ((hi | lo) & 0x80) != 0 ? -1 : static_cast<int>(hi * 16 + lo);
}

hex_record read_record(const char *t, std::size_t n)
{
    hex_record r;
    int len = n >= 3 ? hex_pair(t + 1) : -1;
    if (len < 0 || t[0] != ':' || n != 11 + 2 * static_cast<std::size_t>(len)) {
        r.fault = record_fault::length;
        return r;
    }
    r.length = static_cast<unsigned>(len);
    // The head (address and type) decoded; the data and the checksum only
    // added up, the high digits weighing 16 each.
    int address_high = hex_pair(t + 3);
    int address_low = hex_pair(t + 5);
    int type = hex_pair(t + 7);
    unsigned high = 0;
    unsigned low = 0;
    unsigned bad = 0;
    sum_digits(t + 9, 2 * (std::size_t{r.length} + 1), kDigits.data(), high,
               low, bad);
    if (address_high < 0 || address_low < 0 || type < 0 || (bad & 0x80) != 0) {
        r.fault = record_fault::length;
        return r;
    }
    unsigned sum = r.length + static_cast<unsigned>(address_high) +
                   static_cast<unsigned>(address_low) +
                   static_cast<unsigned>(type) + high * 16 + low;
    r.offset = static_cast<unsigned>(address_high * 256 + address_low);
    if (type > 5) {
        r.fault = record_fault::type;
        return r;
    }
    r.kind = static_cast<record_kind>(type);
    int want = fixed_length(r.kind);
    if (want >= 0 && static_cast<unsigned>(want) != r.length) {
        r.fault = record_fault::size;
        return r;
    }
    // Its base is in its data; an address beside it is read otherwise by
    // other tools (srecord and intelhex refuse it).
    if (r.kind == record_kind::segment && r.offset != 0) {
        r.fault = record_fault::address;
        return r;
    }
    if (r.kind != record_kind::data)
        for (unsigned i = 0; i < r.length; ++i)
            r.value = r.value << 8 | static_cast<std::uint32_t>(
                                         hex_pair(t + 9 + 2 * std::size_t{i}));
    if (r.kind == record_kind::segment)
        r.value <<= 4;
    else if (r.kind == record_kind::linear)
        r.value <<= 16;
    if ((sum & 0xFF) != 0)
        r.fault = record_fault::checksum;
    return r;
}

} // namespace murvelin
