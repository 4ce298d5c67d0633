// One record of an Intel HEX image decoded from its token: the fields a
// memory map needs and what is wrong with it.
#ifndef MURVELIN_HEX_RECORD_H
#define MURVELIN_HEX_RECORD_H

#include <cstddef>
#include <cstdint>

namespace murvelin {

enum class record_kind {
    data,
    end,
    segment,
    start_segment,
    linear,
    start_linear
};

enum class record_fault {
    none,
    length,   // the token is not as long as its length field says
    checksum, // its bytes do not add up to zero
    type,     // no record type of Intel HEX (00 to 05)
    size,     // a type whose length is fixed with another length
    address,  // an 02 record whose address field is not zero
};

struct hex_record {
    unsigned length = 0; // the length field: data bytes
    unsigned offset = 0; // the 16-bit address field
    record_kind kind = record_kind::data;
    std::uint32_t value = 0; // what 02 to 05 set: base or start address
    record_fault fault = record_fault::none;
};

// The byte of the two hexadecimal digits (either case) at p, or -1 where
// one is none.
int hex_pair(const char *p);

// Decodes the token t[0..n): ':', then the length, address, type, data and
// checksum as pairs of hexadecimal digits of either case. A record with a
// length or type fault has no kind to rely on; one with a checksum fault
// has its fields as written.
hex_record read_record(const char *t, std::size_t n);

} // namespace murvelin

#endif
