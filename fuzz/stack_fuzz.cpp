// libFuzzer target: random bytes as GCC's call graph and stack files, as
// Thumb and AVR code, and as an ELF file whose program is built and
// bounded. Each answers or says why, never reads beyond its input (the
// sanitizers watch), and a decoded frame is never known with a branch
// cut in half.
#include "elf/elf_file.h"
#include "fuzz_bytes.h"
#include "stack/call_info.h"
#include "stack/code_decode.h"
#include "stack/stack_bound.h"
#include "stack/stack_program.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace murvelin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    std::string why;
    call_info ci;
    if (!read_call_info(text, ci, why) && why.empty())
        std::abort();
    std::vector<su_line> su;
    why.clear();
    if (!read_stack_usage(text, su, why) && why.empty())
        std::abort();
    (void)without_return_type(text);
    // The code alone, with a data range cut from its first bytes.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> marks;
    if (size > 4)
        marks.push_back({0x1000 + (data[0] & 0x3E), 0x1000 + (data[1] & 0x7E)});
    code_facts t = decode_thumb(data, size, 0x1000, marks);
    code_facts a =
        decode_avr(data, size, 0x100, size > 0 && (data[0] & 1) != 0);
    if (t.out.size() > size / 2 || a.out.size() > size / 2)
        std::abort();
    // As an ELF file, with what the text gave as its files.
    fuzz_bytes b{data, size};
    elf_file e;
    if (!read_elf({size, from_fuzz_bytes, &b}, e, why))
        return 0;
    stack_program p;
    why.clear();
    if (!build_program({size, from_fuzz_bytes, &b}, e, ci, su, p, why)) {
        if (why.empty())
            std::abort();
        return 0;
    }
    for (const root_bound &r : bound_stack(p, {}))
        if (r.fn >= p.fns.size() || r.path.empty())
            std::abort();
    return 0;
}
