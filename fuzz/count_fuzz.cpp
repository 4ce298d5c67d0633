// libFuzzer target: random bytes, fed to the counting in randomly sized
// pieces (with the best chunk scan, and with AVX2 too where the processor
// has wider vectors), and counted from a file in ranges on threads, must
// give what the plain reference counter gives.
#include "count/count.h"
#include "count/count_ranges.h"
#include "reference_count.h"

#include <vector>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace murvelin;

#ifdef MURVELIN_AVX2
namespace murvelin {
scan scan_chunks_avx2(scan s);
} // namespace murvelin
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const reference_result want = reference_count(text);

    // Piece sizes from a generator seeded by the input itself, so that a
    // finding replays exactly.
    std::uint32_t seed = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        seed = (seed ^ data[i]) * 16777619u;
    std::vector<chunk_scan> scans{nullptr}; // nullptr: the best
#ifdef MURVELIN_AVX2
    if (__builtin_cpu_supports("avx2"))
        scans.push_back(scan_chunks_avx2);
#endif
    const std::uint32_t pieces = seed;
    for (chunk_scan chunks : scans) {
        seed = pieces;
        count_state s;
        s.chunks = chunks;
        for (std::size_t at = 0; at < size;) {
            seed = seed * 1664525u + 1013904223u;
            std::size_t n = 1 + (seed >> 16) % 200;
            n = n < size - at ? n : size - at;
            count_block(s, text.data() + at, n);
            at += n;
        }
        count_end(s);
        if (s.total != want.total || s.stop_token != want.stop_token) {
            std::fprintf(stderr,
                         "mismatch%s: total %llu, stop %llu; reference total "
                         "%llu, stop %llu\n",
                         chunks != nullptr ? " with AVX2" : "",
                         static_cast<unsigned long long>(s.total),
                         static_cast<unsigned long long>(s.stop_token),
                         static_cast<unsigned long long>(want.total),
                         static_cast<unsigned long long>(want.stop_token));
            std::abort();
        }
    }

    // The same bytes as a file, in 1 to 64 ranges on 1 to 4 threads.
    std::FILE *file = std::tmpfile();
    if (file == nullptr || size == 0) {
        if (file != nullptr)
            std::fclose(file);
        return 0;
    }
    std::fwrite(text.data(), 1, size, file);
    std::fflush(file);
    seed = seed * 1664525u + 1013904223u;
    auto ranges = static_cast<unsigned>(1 + (seed >> 16) % 64);
    std::vector<range_count> results(ranges);
    // Read into the block, then scanned where the bytes lie, as over a map.
    for (const char *view : {static_cast<const char *>(nullptr), text.data()}) {
        bool gone = false;
        count_result r = count_in_ranges(file, size, 1 + ranges % 4, ranges,
                                         results.data(), view, &gone);
        if (gone || r.total != want.total || r.stop_token != want.stop_token) {
            std::fprintf(stderr,
                         "mismatch in %u ranges%s: total %llu, stop %llu; "
                         "reference total %llu, stop %llu\n",
                         ranges, view != nullptr ? " in place" : "",
                         static_cast<unsigned long long>(r.total),
                         static_cast<unsigned long long>(r.stop_token),
                         static_cast<unsigned long long>(want.total),
                         static_cast<unsigned long long>(want.stop_token));
            std::abort();
        }
    }
    std::fclose(file);
    return 0;
}
