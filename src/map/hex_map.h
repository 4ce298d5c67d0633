// The memory map of an Intel HEX image from its own addresses (extended
// segment and linear address records): the data bytes at their addresses,
// merged into contiguous segments, and the faults that make the image
// wrong. Records are tokens as murvelin counts them, numbered from 1; a
// record without a length field (a digit pair of either case after the
// first character) ends the map as it ends murvelin's count, which takes
// upper case alone.
#ifndef MURVELIN_HEX_MAP_H
#define MURVELIN_HEX_MAP_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "map/hex_record.h"

namespace murvelin {

enum class fault_kind {
    overlap,   // two records write one address
    checksum,  // a record's bytes do not add up to zero
    length,    // a record not as long as its length field says
    type,      // a record type that Intel HEX does not have
    no_end,    // no end record (01)
    after_end, // records after the end record
    outside,   // data outside every named region
};

struct map_fault {
    fault_kind kind;
    std::uint64_t record = 0, line = 0; // where it is; 0 where unknown
    // Overlap: the earlier record that wrote the addresses first.
    std::uint64_t first_record = 0, first_line = 0;
    bool has_range = false;           // overlap and outside: the addresses
    std::uint64_t start = 0, end = 0; // inclusive; an overlap's: its record's
    std::uint64_t run_end = 0;        // overlap: where the joined run ends
    std::uint64_t count = 1;          // after_end: how many records
    record_fault detail = record_fault::none;
};

// Addresses [start, end): end may be 2^32, one past the last address.
struct map_segment {
    std::uint64_t start, end;
};

struct image_map {
    // The sum of the length fields in the same pass (murvelin's count where
    // they are upper case), and the record without one that ends the text
    // (0: none).
    std::uint64_t total = 0;
    std::uint64_t stop_record = 0;
    std::uint64_t records = 0;
    std::uint64_t data_bytes = 0;      // of the data records, overlaps twice
    std::uint64_t address_bytes = 0;   // length fields of 02 and 04 records
    std::uint64_t start_bytes = 0;     // of 03 and 05 records
    std::vector<map_segment> segments; // ascending, none touching another
    std::vector<map_fault> faults;     // in file order, at most most_faults
    std::uint64_t faults_total = 0;    // all of them
    std::optional<std::uint32_t> start_address; // the last 03 or 05
    bool start_linear = false;                  // 05 (EIP), else CS:IP
    std::optional<std::uint32_t> first_start;   // the first, where another
    // A 0x1A that ended the text before the file's end: its offset, its
    // line and the bytes after it (where the file's size is known).
    std::optional<std::uint64_t> text_end;
    std::uint64_t text_end_line = 0;
    std::optional<std::uint64_t> after_text_end;
};

// Faults listed one by one; beyond them only counted.
constexpr std::size_t most_faults = 100;

// Maps the open HEX file fp: a large regular file in ranges on every
// usable core, anything else front to back. Text ends at a 0x1A, as
// murvelin's count does. false, with err set, on a read error.
bool map_image(std::FILE *fp, image_map &m, int &err);

// The same in exactly ranges ranges on threads threads (at most 64 of
// each), for any open file that reads at positions: for the tests.
bool map_in_ranges(std::FILE *fp, std::uint64_t size, unsigned threads,
                   unsigned ranges, image_map &m, int &err);

// Records that name a fault found between segments: overlaps and data
// outside the regions name the records that wrote those addresses.
// Adds a fault for every range in outside (inclusive ends) and names its
// first record; reads fp front to back.
bool add_outside(std::FILE *fp, const std::vector<map_segment> &outside,
                 image_map &m, int &err);

// A vector whose new elements are left as they are: a large image's bytes
// are not set on one thread before threads fill them.
template <typename T> struct left_as_is : std::allocator<T> {
    template <typename U> struct rebind {
        using other = left_as_is<U>;
    };
    left_as_is() = default;
    template <typename U> left_as_is(const left_as_is<U> &) noexcept {}
    template <typename U> void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... A> void construct(U *p, A &&...a)
    {
        ::new (static_cast<void *>(p)) U(std::forward<A>(a)...);
    }
};

// The bytes of one segment of an image.
using segment_bytes = std::vector<unsigned char, left_as_is<unsigned char>>;

// Called for every data record where the records are looked up.
// The data's digits come along: two for each byte from start.
struct record_hook {
    void (*seen)(void *arg, std::uint64_t record, std::uint64_t line,
                 std::uint64_t start, std::uint64_t end, const char *digits);
    void *arg;
};

// Every data record of fp through hook, front to back; false, err set, on
// a read error.
bool each_record(std::FILE *fp, const record_hook &hook, int &err);

// How many ranges a file of size bytes is cut into for threads threads.
unsigned map_ranges(std::uint64_t size, unsigned threads);

// The same as each_record in ranges ranges on threads threads: hook is
// called from several threads at once, in no order. Only for an image
// whose map holds no fault and no end of text: no address is written
// twice, no record lies past the end record.
bool each_record_in_ranges(std::FILE *fp, std::uint64_t size, unsigned threads,
                           unsigned ranges, const record_hook &hook, int &err);

// The image's bytes, one vector for each segment of its map m: a later
// record over an earlier one wins, as a programmer writes them in turn.
// Reads fp front to back; false, err set, on a read error.
bool load_image(std::FILE *fp, const image_map &m,
                std::vector<segment_bytes> &bytes, int &err);

// The same in ranges ranges on threads threads where m allows it (for the
// tests; load_image cuts a large regular file as the map does).
bool load_image_in_ranges(std::FILE *fp, std::uint64_t size, unsigned threads,
                          unsigned ranges, const image_map &m,
                          std::vector<segment_bytes> &bytes, int &err);

// The data bytes the map holds in [start, end] (inclusive).
std::uint64_t bytes_within(const image_map &m, std::uint64_t start,
                           std::uint64_t end);

} // namespace murvelin

#endif
