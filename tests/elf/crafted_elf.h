// A small ELF file written byte by byte, little endian, for the readers'
// tests: sections with contents or only a size, program headers, and a
// symbol table's entries. Section 0 (null) comes by itself; no section
// names.
#ifndef MURVELIN_TEST_CRAFTED_ELF_H
#define MURVELIN_TEST_CRAFTED_ELF_H

#include <cstdint>
#include <string>
#include <vector>

// Has no field for the file offset, which crafted_elf works out from the order of the sections.
struct crafted_section {
    std::uint32_t type = 1;
    std::uint64_t flags = 0, address = 0;
    std::string bytes;      // in the file; none for NOBITS
    std::uint64_t size = 0; // where bytes are none: the size claimed
    std::uint32_t link = 0;
    std::uint64_t entsize = 0;
};

// The segment's file offset and flags cannot be set: crafted_elf leaves both zero.
struct crafted_segment {
    std::uint64_t vaddr = 0, paddr = 0, filesz = 0, memsz = 0;
    std::uint32_t type = 1; // PT_LOAD
};

// The n low bytes of v, least first.
inline void put_le(std::string &t, std::size_t at, std::uint64_t v,
                   std::size_t n)
{
    // Overwrites in place, so t must already reach at + n; n may be at most 8, the width of v.
    // With n = 2, 0x1234 is stored as 34 12.
    for (std::size_t i = 0; i < n; ++i)
        t[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// An ELF32 symbol table entry.
inline std::string symbol32(std::uint32_t name_at, std::uint32_t value,
                            std::uint32_t size, unsigned char type,
                            unsigned char bind, std::uint16_t section)
{
    std::string e(16, '\0');
    put_le(e, 0, name_at, 4);
    put_le(e, 4, value, 4);
    put_le(e, 8, size, 4);
    // Binding takes the high four bits, type the low four: bind 1 and type 2 give 0x12. Byte 13
    // stays zero.
    e[12] = static_cast<char>(bind << 4 | type);
    put_le(e, 14, section, 2);
    return e;
}

// Lays out the file header, program headers, section contents and section headers in that order,
// without padding. In ELF32, one segment and one section of 5 bytes put the contents at 52 + 32 =
// 84, the section headers at 89 and the end at 169.
inline std::string crafted_elf(bool is64,
                               const std::vector<crafted_section> &sections,
                               const std::vector<crafted_segment> &segments,
                               std::uint16_t machine = 40)
{
    const std::size_t word = is64 ? 8 : 4, header = is64 ? 64 : 52;
    const std::size_t ph = is64 ? 56 : 32, sh = is64 ? 64 : 40;
    std::string t(header + ph * segments.size(), '\0');
    std::vector<std::uint64_t> offsets;
    for (const crafted_section &s : sections) {
        // Recorded before appending, so a section without bytes gets the offset where the next
        // one's contents start.
        offsets.push_back(t.size());
        t += s.bytes;
    }
    std::size_t shoff = t.size();
    // The extra header stays all zero and serves as section 0. The resize must come before the
    // put_le calls below, which do not grow the string.
    t.resize(shoff + sh * (sections.size() + 1));
    // The literal is split because E is a hex digit and would be read as part of the escape.
    t.replace(0, 4,
              "\x7f"
              "ELF");
    t[4] = is64 ? 2 : 1;
    t[5] = 1;
    t[6] = 1;
    put_le(t, 16, 2, 2); // ET_EXEC
    put_le(t, 18, machine, 2);
    put_le(t, 20, 1, 4);
    put_le(t, is64 ? 32 : 28, segments.empty() ? 0 : header, word);
    put_le(t, is64 ? 40 : 32, shoff, word);
    put_le(t, is64 ? 52 : 40, header, 2);
    put_le(t, is64 ? 54 : 42, ph, 2);
    put_le(t, is64 ? 56 : 44, segments.size(), 2);
    put_le(t, is64 ? 58 : 46, sh, 2);
    put_le(t, is64 ? 60 : 48, sections.size() + 1, 2);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const crafted_segment &g = segments[i];
        std::size_t at = header + ph * i;
        put_le(t, at, g.type, 4);
        put_le(t, at + (is64 ? 16 : 8), g.vaddr, word);
        put_le(t, at + (is64 ? 24 : 12), g.paddr, word);
        put_le(t, at + (is64 ? 32 : 16), g.filesz, word);
        put_le(t, at + (is64 ? 40 : 20), g.memsz, word);
    }
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const crafted_section &s = sections[i];
        // Header 0 is skipped, so sections[0] is section 1 to link fields and symbols.
        std::size_t at = shoff + sh * (i + 1);
        put_le(t, at + 4, s.type, 4);
        put_le(t, at + 8, s.flags, word);
        put_le(t, at + (is64 ? 16 : 12), s.address, word);
        put_le(t, at + (is64 ? 24 : 16), offsets[i], word);
        put_le(t, at + (is64 ? 32 : 20),
               s.bytes.empty() ? s.size : s.bytes.size(), word);
        put_le(t, at + (is64 ? 40 : 24), s.link, 4);
        put_le(t, at + (is64 ? 56 : 36), s.entsize, word);
    }
    return t;
}

#endif
