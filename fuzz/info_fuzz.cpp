// libFuzzer target: random bytes as the units, their abbreviations and
// every table they point into, and as an ELF file whose units are read.
// The reader answers or gives a unit up, never reads beyond its input
// (the sanitizers watch), and every range it gives is a range; so do the
// functions' and variables' declarations.
#include "elf/debug_info.h"
#include "elf/elf_file.h"
#include "fuzz_bytes.h"

#include <cstdlib>
#include <string>
#include <string_view>

using namespace murvelin;

namespace {

void check(const debug_info &d)
{
    for (const compile_unit &u : d.units)
        for (const auto &[from, to] : u.ranges) {
            if (from >= to)
                std::abort();
            const compile_unit *c = d.covering(from, to);
            if (c != nullptr && c != &u)
                std::abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // The first half as the units, all of it as every other table.
    for (bool big : {false, true}) {
        info_sections s;
        s.info = bytes.substr(0, size / 2);
        s.abbrev = s.str = s.line_str = s.str_offsets = s.addr = s.ranges =
            s.rnglists = s.aranges = bytes;
        s.big = big;
        check(debug_info(s));
        // All of it as the line tables too: every declaration read is
        // a range with a file.
        for (const declared_at &d : declarations(s, bytes))
            if (d.to < d.from || d.file.empty())
                std::abort();
    }
    fuzz_bytes b{data, size};
    elf_file e;
    std::string why;
    if (!read_elf({size, from_fuzz_bytes, &b}, e, why))
        return 0;
    elf_units u;
    if (!read_units({size, from_fuzz_bytes, &b}, e, u, why)) {
        if (why.empty())
            std::abort();
        return 0;
    }
    check(u.units);
    for (const declared_at &d : declarations(u.sections(), u.line))
        if (d.to < d.from || d.file.empty())
            std::abort();
    return 0;
}
