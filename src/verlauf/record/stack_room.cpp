/*
 * Works out how much memory a program's stack has: the size the build reserves, the address the
 * stack starts at, the writable region it lies in, the room down to that region's origin and the
 * static data sharing it. read_stack_room takes sizes and the start from the ELF file's symbols
 * and sections while the file is open, then closes it and uses the linker map, without which
 * find_region does not run. Only an ELF file that cannot be opened or parsed is a failure;
 * whatever else is not found stays unset in the result.
 */
#include "verlauf/record/stack_room.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "elf/elf_file.h"
#include "elf/elf_memory.h"
#include "platform/platform.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

constexpr std::uint16_t em_arm = 40;
constexpr std::uint32_t sht_progbits = 1;
// AVR's data space as the ELF file's addresses place it.
constexpr std::uint64_t avr_data = 0x800000;

// Borrows fp, so it is of use only until read_stack_room closes the file. big is the ELF file's
// byte order.
struct file_bytes {
    std::FILE *fp;
    std::uint64_t size;
    bool big;

    bool read(std::uint64_t at, void *to, std::size_t n) const
    {
        int err = 0;
        // at is checked first so that size - at cannot wrap: with 100 bytes, 4 at offset 98 fail,
        // as only 2 are left.
        return at <= size && n <= size - at && read_all_at(fp, to, n, at, err);
    }
    std::optional<std::uint64_t> word(std::uint64_t at, std::size_t n) const
    {
        unsigned char b[8];
        if (n > sizeof b || !read(at, b, n))
            return std::nullopt;
        std::uint64_t v = 0;
        // Puts the lowest byte first whatever the file's order: bytes 12 34 (hex) give 0x1234
        // where big is set and 0x3412 where not.
        for (std::size_t i = 0; i < n; ++i)
            v |= std::uint64_t{b[big ? n - 1 - i : i]} << (8 * i);
        return v;
    }
};

bool read_from(void *arg, std::uint64_t at, void *to, std::size_t n)
{
    int err = 0;
    return read_all_at(static_cast<std::FILE *>(arg), to, n, at, err);
}

// The values of the symbols named, each where the table defines it (a
// section index other than none); every read bounds-checked.
void symbol_values(const file_bytes &f, const elf_file &e,
                   const char *const *names, std::size_t count,
                   std::optional<std::uint64_t> *out)
{
    // The size of a symbol table entry; the offsets below differ too, since the 64-bit layout puts
    // the section index before the value and the 32-bit layout puts it last.
    std::size_t entry = e.is64 ? 24 : 16;
    for (const elf_section &s : e.sections) {
        if (s.type != sht_symtab || s.link >= e.sections.size())
            continue;
        const elf_section &str = e.sections[s.link];
        for (std::uint64_t at = 0; at + entry <= s.size; at += entry) {
            std::uint64_t base = s.offset + at;
            auto name = f.word(base, 4);
            auto shndx = f.word(base + (e.is64 ? 6 : 14), 2);
            auto value = f.word(base + (e.is64 ? 8 : 4), e.is64 ? 8 : 4);
            if (!name || !shndx || !value || *shndx == 0 || *name >= str.size)
                continue;
            // A longer name is cut to 31 characters and the last byte stays zero to end it. The
            // names sought are far shorter, so a cut name matches none of them.
            char text[32] = {};
            std::uint64_t n = str.size - *name;
            n = n < sizeof text - 1 ? n : sizeof text - 1;
            if (!f.read(str.offset + *name, text, static_cast<std::size_t>(n)))
                continue;
            // The first definition of a name is kept; later ones do not replace it.
            for (std::size_t i = 0; i < count; ++i)
                if (!out[i] && std::strcmp(text, names[i]) == 0)
                    out[i] = *value;
        }
    }
}

const elf_section *section_named(const elf_file &e, const char *name)
{
    for (const elf_section &s : e.sections)
        if (s.name == name)
            return &s;
    return nullptr;
}

// Cortex-M's vector table: its section by name, else the image's lowest
// allocated bytes.
const elf_section *vector_table(const elf_file &e)
{
    for (const char *name : {".isr_vector", ".vectors", ".vector_table"})
        if (const elf_section *s = section_named(e, name))
            return s;
    const elf_section *low = nullptr;
    // Four bytes is the least that can hold the table's first word, the one read as the stack
    // pointer.
    for (const elf_section &s : e.sections)
        if (s.type == sht_progbits && (s.flags & shf_alloc) != 0 &&
            s.size >= 4 && (low == nullptr || s.address < low->address))
            low = &s;
    return low;
}

void find_region(const elf_file &e, const std::vector<memory_region> &map,
                 const std::vector<std::string> &reserved, stack_room &out)
{
    if (!out.pointer)
        return;
    // Cortex-M pushes below the pointer, AVR at it: the stack's top.
    std::uint64_t top = *out.pointer + (e.machine == em_avr ? 1 : 0);
    // The top may be the region's very end: origin 0x20000000, length 0x5000 and top 0x20005000
    // leave 0x5000 of room. A top equal to the origin would leave none and is passed over. The
    // first region that fits ends the search.
    for (const memory_region &r : map) {
        if (!writable(r) || top <= r.origin || top - r.origin > r.length)
            continue;
        out.region = r.name;
        out.room = top - r.origin;
        elf_memory m = memory_of(e, reserved, &map);
        for (const placed_section &p : m.sections) {
            std::uint64_t at = p.section->address;
            if ((p.kind == section_kind::ram ||
                 p.kind == section_kind::flash_ram) &&
                at >= r.origin && at - r.origin < r.length)
                out.static_ram += p.section->size;
        }
        return;
    }
}

} // namespace

// Expects a fresh out: a reserved size already set would be kept, and static_ram is added to.
bool read_stack_room(const char *elf, const std::string &linker_map,
                     const std::vector<std::string> &reserved, stack_room &out)
{
    int err = 0;
    std::FILE *fp = open_to_read(elf, "rb", err);
    if (fp == nullptr) {
        say_cause(elf, err);
        return false;
    }
    std::int64_t size = regular_size(fp);
    std::string why;
    elf_file e;
    elf_source src{static_cast<std::uint64_t>(size < 0 ? 0 : size), read_from,
                   fp};
    if (size < 0 || !read_elf(src, e, why)) {
        std::fclose(fp);
        say<word::stk_elf>(elf, size < 0 ? cause_text(EISDIR) : why.c_str());
        return false;
    }
    file_bytes f{fp, src.size, e.big};
    // The order carries meaning: the first two are reserved sizes, values[2] is the start of the
    // stack on ARM and values[3] the one on AVR.
    const char *names[] = {"_Min_Stack_Size", "__stack_size__", "_estack",
                           "__stack"};
    std::optional<std::uint64_t> values[4];
    symbol_values(f, e, names, 4, values);
    for (std::size_t i = 0; i < 2 && !out.reserved; ++i)
        if (values[i]) {
            out.reserved = values[i];
            out.reserved_from = names[i];
            out.from_symbol = true;
        }
    // Asked only where no symbol gave a size; a section without the alloc flag takes up no memory
    // in the running program.
    if (const elf_section *s = section_named(e, ".stack");
        s != nullptr && !out.reserved && (s->flags & shf_alloc) != 0) {
        out.reserved = s->size;
        out.reserved_from = s->name;
    }
    // A Cortex-M loads its stack pointer from the vector table's first word at reset, so that word
    // goes before _estack, which steps in where it is unreadable or zero. The read needs the file
    // still open.
    if (e.machine == em_arm) {
        const elf_section *v = vector_table(e);
        if (v != nullptr)
            out.pointer = f.word(v->offset, 4);
        if (!out.pointer || *out.pointer == 0)
            out.pointer = values[2];
    }
    std::fclose(fp);
    std::vector<memory_region> map;
    out.map_read =
        !linker_map.empty() && quietly_read_linker_map(linker_map.c_str(), map);
    // The or puts a plain data address into AVR's place in the file: 0x8FF becomes 0x8008FF, and a
    // value already there is unchanged. Without the symbol the last byte of the data region
    // serves; find_region adds the 1 back.
    if (e.machine == em_avr) {
        if (values[3])
            out.pointer = *values[3] | avr_data;
        else
            for (const memory_region &r : map)
                if (r.name == "data" && r.length != 0)
                    out.pointer = r.origin + r.length - 1;
    }
    if (out.map_read)
        find_region(e, map, reserved, out);
    return true;
}

} // namespace murvelin
