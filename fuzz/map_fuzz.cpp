// libFuzzer target: random bytes as a HEX image, mapped front to back and
// in 1 to 64 ranges on 1 to 4 threads, must give the same map, and the
// sum of the length fields within it the plain reference counter's (with
// digits of either case); its bytes loaded in those ranges the ones loaded
// front to back.
#include "map/hex_map.h"
#include "reference_count.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace murvelin;

namespace {

// Flattens a map into one line of text, so that a single string comparison covers totals, segments
// and faults, and a mismatch can be printed from the same text that was compared.
std::string shown(const image_map &m)
{
    // A missing start address becomes "-", which keeps it distinct from a start address of 0.
    std::string s =
        std::to_string(m.total) + " " + std::to_string(m.stop_record) + " " +
        std::to_string(m.records) + " " + std::to_string(m.data_bytes) + " " +
        std::to_string(m.address_bytes) + " " + std::to_string(m.start_bytes) +
        " " + std::to_string(m.faults_total) + " " +
        (m.start_address ? std::to_string(*m.start_address) : "-");
    // Segments print as half-open intervals, in the order the map holds them, so a different order
    // counts as a mismatch too.
    for (const map_segment &g : m.segments)
        s += " [" + std::to_string(g.start) + "," + std::to_string(g.end) + ")";
    for (const map_fault &f : m.faults)
        s += " " + std::to_string(static_cast<int>(f.kind)) + "@" +
             std::to_string(f.record) + ":" + std::to_string(f.line) + "/" +
             std::to_string(f.first_record) + "+" + std::to_string(f.start) +
             "-" + std::to_string(f.end) + "x" + std::to_string(f.count);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::FILE *file = std::tmpfile();
    if (file == nullptr)
        return 0;
    std::fwrite(text.data(), 1, size, file);
    // Bytes still in the stdio buffer would be missed by any read that goes through the file
    // descriptor.
    std::fflush(file);
    image_map front, ranged;
    int err = 0;
    // One thread and one range give the baseline. It is checked against the reference first, so
    // the later comparison rests on confirmed totals.
    if (!map_in_ranges(file, size, 1, 1, front, err))
        std::abort();
    const reference_result want = reference_count(text, true);
    if (front.total != want.total || front.stop_record != want.stop_token) {
        std::fprintf(stderr, "count: %llu/%llu, reference %llu/%llu\n",
                     static_cast<unsigned long long>(front.total),
                     static_cast<unsigned long long>(front.stop_record),
                     static_cast<unsigned long long>(want.total),
                     static_cast<unsigned long long>(want.stop_token));
        std::abort();
    }
    // Hashing the input makes the split depend on nothing else, so a saved finding replays with
    // the same ranges and threads.
    std::uint32_t seed = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        seed = (seed ^ data[i]) * 16777619u;
    auto ranges = static_cast<unsigned>(1 + (seed >> 16) % 64);
    // Derived from the range count: 7 ranges run on 4 threads, 64 ranges on 1.
    auto threads = 1 + ranges % 4;
    if (!map_in_ranges(file, size, threads, ranges, ranged, err))
        std::abort();
    std::vector<segment_bytes> front_bytes, ranged_bytes;
    // Both loads are given the front-to-back map, so a difference here comes from the loading and
    // not from the mapping. A load that fails ends here as well.
    if (!load_image_in_ranges(file, size, 1, 1, front, front_bytes, err) ||
        !load_image_in_ranges(file, size, threads, ranges, front, ranged_bytes,
                              err) ||
        front_bytes != ranged_bytes) {
        std::fprintf(stderr, "bytes loaded in %u ranges differ\n", ranges);
        std::abort();
    }
    std::fclose(file);
    if (shown(front) != shown(ranged)) {
        std::fprintf(stderr, "%u ranges:\n%s\nfront to back:\n%s\n", ranges,
                     shown(ranged).c_str(), shown(front).c_str());
        std::abort();
    }
    return 0;
}
