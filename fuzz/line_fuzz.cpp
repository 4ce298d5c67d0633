// libFuzzer target: random bytes as a line table (and as the strings its
// entries point into), and as an ELF file whose line table is read. The
// reader answers or gives a unit up, never reads beyond its input (the
// sanitizers watch), and every answer is a line of a file.
#include "elf/debug_line.h"
#include "elf/elf_file.h"
#include "fuzz_bytes.h"

#include <cstdlib>
#include <string>
#include <string_view>

using namespace murvelin;

namespace {

// Addresses near those the bytes name: the first words of the input.
void ask(const line_table &t, const std::uint8_t *data, std::size_t size)
{
    for (std::size_t i = 0; i + 4 <= size && i < 64; i += 4) {
        std::uint64_t a =
            std::uint64_t{data[i]} | std::uint64_t{data[i + 1]} << 8 |
            std::uint64_t{data[i + 2]} << 16 | std::uint64_t{data[i + 3]} << 24;
        for (std::uint64_t near : {a, a + 1, a - 1, std::uint64_t{0}}) {
            auto s = t.at(near);
            if (s && (s->line == 0 || s->file.empty()))
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    for (bool big : {false, true}) {
        line_table t({bytes, bytes, bytes, big});
        ask(t, data, size);
    }
    fuzz_bytes b{data, size};
    elf_file e;
    std::string why;
    if (!read_elf({size, from_fuzz_bytes, &b}, e, why))
        return 0;
    elf_lines l;
    if (!read_lines({size, from_fuzz_bytes, &b}, e, l, why)) {
        if (why.empty())
            std::abort();
        return 0;
    }
    ask(l.table, data, size);
    return 0;
}
