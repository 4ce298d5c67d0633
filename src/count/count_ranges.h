// Counting a large regular file in ranges, on threads at once, to the same
// result as counting it front to back.
#ifndef MURVELIN_COUNT_RANGES_H
#define MURVELIN_COUNT_RANGES_H

#include <cstdint>
#include <cstdio>

#include "count/count.h"

namespace murvelin {

// What one range found: its own token heads counted from its start, and
// whether counting ended in it (a record without a length field, 0x1A).
struct range_count {
    count_state state;
    bool read_error;
    int error;
    std::uint64_t bytes_read; // of the file, by this range
};

// Counts the size bytes of the regular file fp, cut into ranges pieces
// that threads count at once, each with positioned reads into a block of
// its own; ranges is at most the room in results. The result is the one
// count_file gives: a range owns the token heads that begin in it,
// finishes a head cut by its end from the bytes after it, and skips the
// end of a token that began before it. Once a range ends the count (a
// record without a length field, 0x1A, a read error), the ranges after it
// stop reading: nothing of theirs can count any more. With view (fp's
// first size bytes mapped, with_mapped_file) the ranges are scanned where
// they lie instead of read into the block; where a page of it is gone
// (the file cut short), the count stops with gone set and its result is
// of no use.
count_result count_in_ranges(std::FILE *fp, std::uint64_t size,
                             unsigned threads, unsigned ranges,
                             range_count *results, const char *view = nullptr,
                             bool *gone = nullptr);

// A thread for every this many bytes, up to the cores: below two of them
// (8 MiB) a file is counted front to back, since starting threads costs
// more than they save (measured: bench/README.md).
constexpr std::uint64_t range_least = std::uint64_t{4} << 20;

// Beyond that, a thread for every this many bytes until there are eight:
// at 12 MiB three threads left the cores idle that eight kept busy.
constexpr std::uint64_t range_step = std::uint64_t{1} << 20;

// Threads at most, and the threads a regular file of size bytes is read
// on: one where it is small (or no regular file, size -1), below two of
// range_least; then as the rules above say, up to the usable cores.
constexpr unsigned range_threads_most = 64;
unsigned range_threads(std::int64_t size);

// From this size on a file is counted over its map where the system maps
// it, on one thread too (measured: bench/README.md).
constexpr std::int64_t map_least = std::int64_t{8} << 20;

// Below this many threads a map whose pages come one at a time (a file
// just written in small pieces) is read instead: mapping a page each
// costs more than the reads' copy there (measured: bench/README.md).
constexpr unsigned map_page_by_page_least = 8;

// The HEX file counted as fast as this machine can: in ranges on every
// usable core where it is a large regular file, over its map where the
// system maps it and mapping costs no more than reading (not so for a
// file held page by page, below map_page_by_page_least threads), else
// front to back. A file cut short while mapped is read again as the reads
// find it; the map is left to the program's end: one count a run.
// changed set where a regular file's size or time differs after the count
// from before it.
count_result count_hex(std::FILE *fp);

} // namespace murvelin

#endif
