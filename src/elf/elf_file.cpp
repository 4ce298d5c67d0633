/*
 * Turns the raw bytes of an ELF file, fetched through the caller's read callback, into sections,
 * segments and the symbols that occupy memory. read_elf settles class and byte order from the
 * first 16 bytes, builds a reader with the matching layout, then runs read_sections before
 * read_segments, since the first may correct the program header count for the second. read_symbols
 * is a separate, later step: it takes the elf_file that read_elf filled, with the same source, and
 * relies on the section bounds checked there. A failure comes back as false with its message in
 * why, handed up unchanged through the callers.
 */
#include "elf/elf_file.h"

#include <algorithm>
#include <cstring>

#include "words/words.h"

namespace murvelin {

namespace {

// A field of width n (2, 4 or 8 bytes) at p in the file's byte order.
std::uint64_t field(const unsigned char *p, std::size_t n, bool big)
{
    // The value is built from its lowest byte up, whatever the host's own order: the bytes 12 34
    // (hex) read as big endian take p[1] = 0x34 first, then p[0] = 0x12 shifted by 8, giving
    // 0x1234.
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v |= std::uint64_t{p[big ? n - 1 - i : i]} << (8 * i);
    return v;
}

// Whether [at, at + n) lies in a file of size bytes (no overflow).
bool inside(std::uint64_t at, std::uint64_t n, std::uint64_t size)
{
    // The first test keeps size - at from wrapping, and at + n is never formed because it could.
    // With size 100, at 90 takes n up to 10; at 100 takes only n = 0.
    return at <= size && n <= size - at;
}

// Whether [at, at + n) passes the end of the class's address space:
// 2^64 or 2^32 bytes.
bool past_space(std::uint64_t at, std::uint64_t n, bool is64)
{
    // Unsigned 0 - at is 2^64 - at, the room left above at. A range that ends exactly at the top
    // still fits: at = 2^64 - 16 takes 16 bytes but not 17. Address 0 has room for any 64-bit n,
    // and is tested apart because 0 - 0 would give no room.
    if (is64)
        return at != 0 && n > 0 - at;
    constexpr std::uint64_t space = std::uint64_t{1} << 32;
    return at > space || n > space - at;
}

// The layout of the headers in one class: offsets of the fields read.
struct layout {
    // The two tables below fill these fields by position, so a field moved or added here must be
    // moved or added in both.
    std::size_t header, word; // the file header's size, an address's width
    std::size_t phoff, shoff, phentsize, phnum, shentsize, shnum, shstrndx;
    std::size_t sh_size; // a section header's size
    std::size_t sh_name, sh_type, sh_flags, sh_addr, sh_offset, sh_bytes,
        sh_link, sh_info, sh_entsize;
    std::size_t ph_size; // a program header's size
    std::size_t p_type, p_offset, p_vaddr, p_paddr, p_filesz, p_memsz;
};

constexpr layout elf32 = {52, 4,  28, 32, 42, 44, 46, 48, 50, 40, 0,  4,  8,
                          12, 16, 20, 24, 28, 36, 32, 0,  4,  8,  12, 16, 20};
constexpr layout elf64 = {64, 8,  32, 40, 54, 56, 58, 60, 62, 64, 0,  4,  8,
                          16, 24, 32, 40, 44, 56, 56, 0,  8,  16, 24, 32, 40};

// Holds references, so the source must outlive it; the layouts are constants of the file and do.
struct reader {
    const elf_source &src;
    const layout &l;
    bool big, is64;

    bool bytes(std::uint64_t at, void *to, std::size_t n) const
    {
        // The callback is asked only for ranges within src.size. For n = 0 it is not called, as
        // the target may then be the data() of an empty vector, which can be null.
        return inside(at, n, src.size) &&
               (n == 0 || src.read(src.arg, at, to, n));
    }
    std::uint64_t word(const unsigned char *p) const
    {
        return field(p, l.word, big);
    }
    std::uint64_t half(const unsigned char *p) const
    {
        return field(p, 2, big);
    }
    std::uint64_t full(const unsigned char *p) const
    {
        return field(p, 4, big);
    }
};

// In the file header's 16-bit fields these values are escapes: the true number stands in the first
// section header.
constexpr std::uint64_t pn_xnum = 0xFFFF, shn_xindex = 0xFFFF;

// Whether a table of count entries of entsize bytes from offset lies in
// the file; false (why set) where it does not.
bool table_fits(const reader &r, std::uint64_t offset, std::uint64_t count,
                std::uint64_t entsize, std::size_t need, word what,
                std::string &why)
{
    // Longer entries than needed are accepted, and the readers step by entsize. As need is a
    // nonzero structure size, this test also rules out a division by zero just below.
    if (entsize < need) {
        why = format<word::rd_elf_short_entries>(text(what).data(), entsize);
        return false;
    }
    // The division bounds count first, so that count * entsize cannot wrap when it is formed for
    // the second test.
    if (count > r.src.size / entsize ||
        !inside(offset, count * entsize, r.src.size)) {
        why = format<word::rd_elf_past_end>(text(what).data());
        return false;
    }
    return true;
}

// A table of count entries of entsize bytes from offset, which must lie
// in the file; false (why set) where it does not.
bool read_table(const reader &r, std::uint64_t offset, std::uint64_t count,
                std::uint64_t entsize, std::size_t need, word what,
                std::vector<unsigned char> &out, std::string &why)
{
    // An empty table passes without a look at offset or entsize, which may well be 0 then; out is
    // left as it was.
    if (count == 0)
        return true;
    if (!table_fits(r, offset, count, entsize, need, what, why))
        return false;
    // Allocated only after the bounds check, so a forged count cannot ask for more memory than the
    // file has bytes.
    out.resize(static_cast<std::size_t>(count * entsize));
    if (!r.bytes(offset, out.data(), out.size())) {
        why = format<word::rd_elf_unreadable>(text(what).data());
        return false;
    }
    return true;
}

// phnum goes in as the file header gives it and is replaced here where it is the escape value.
bool read_sections(const reader &r, const unsigned char *h, elf_file &e,
                   std::uint64_t &phnum, std::string &why)
{
    const layout &l = r.l;
    std::uint64_t shoff = r.word(h + l.shoff);
    std::uint64_t entsize = r.half(h + l.shentsize);
    std::uint64_t count = r.half(h + l.shnum);
    std::uint64_t names = r.half(h + l.shstrndx);
    // Without a section table the file is still valid, but an index of a names section would then
    // point to nothing.
    if (shoff == 0) {
        if (names != 0)
            why = text(word::rd_elf_names_alone);
        return names == 0;
    }
    // Counts past 16 bits stand in the first section header.
    if (count == 0 || names == shn_xindex || phnum == pn_xnum) {
        // Read alone, because the size of the whole table may not be known until this entry has
        // told it. A header count of 0 with 70000 in this entry's size field means 70000 sections.
        std::vector<unsigned char> first;
        if (!read_table(r, shoff, 1, entsize, l.sh_size,
                        word::rd_elf_section_table, first, why))
            return false;
        if (count == 0)
            count = r.word(first.data() + l.sh_bytes);
        if (names == shn_xindex)
            names = r.full(first.data() + l.sh_link);
        if (phnum == pn_xnum)
            phnum = r.full(first.data() + l.sh_info);
    }
    std::vector<unsigned char> table;
    if (!read_table(r, shoff, count, entsize, l.sh_size,
                    word::rd_elf_section_table, table, why))
        return false;
    // Index 0 means that the sections have no names; another index must be that of a section in
    // the table.
    if (names >= count && names != 0) {
        why = format<word::rd_elf_no_names>(names);
        return false;
    }
    e.sections.resize(static_cast<std::size_t>(count));
    // Name offsets are kept aside, as the section with the strings may stand anywhere in the table
    // and is checked in the same loop.
    std::vector<std::uint64_t> name_at(e.sections.size());
    std::uint64_t allocated = 0; // bytes
    for (std::size_t i = 0; i < e.sections.size(); ++i) {
        const unsigned char *p = table.data() + i * entsize;
        elf_section &s = e.sections[i];
        name_at[i] = r.full(p + l.sh_name);
        s.type = static_cast<std::uint32_t>(r.full(p + l.sh_type));
        s.flags = r.word(p + l.sh_flags);
        s.address = r.word(p + l.sh_addr);
        s.offset = r.word(p + l.sh_offset);
        s.size = r.word(p + l.sh_bytes);
        s.link = static_cast<std::uint32_t>(r.full(p + l.sh_link));
        s.entsize = r.word(p + l.sh_entsize);
        // Entry 0 is exempt because its size field may hold the section count, and sections of
        // type sht_nobits because they take no bytes from the file.
        if (s.type != sht_nobits && i != 0 &&
            !inside(s.offset, s.size, r.src.size)) {
            why = format<word::rd_elf_section_past_end>(std::uint64_t{i});
            return false;
        }
        // What the sections occupy is added up: no sum may wrap.
        if ((s.flags & shf_alloc) == 0)
            continue;
        if (past_space(s.address, s.size, r.is64)) {
            why = format<word::rd_elf_section_wraps>(std::uint64_t{i});
            return false;
        }
        // Tested before adding, since a wrapped sum could not be told from a small one. memory_of
        // adds up the same sizes unchecked and depends on this.
        if (s.size > ~std::uint64_t{0} - allocated) {
            why = text(word::rd_elf_sections_wrap);
            return false;
        }
        allocated += s.size;
    }
    if (names == 0)
        return true;
    const elf_section &strings = e.sections[static_cast<std::size_t>(names)];
    if (strings.type == sht_nobits) {
        why = text(word::rd_elf_names_empty);
        return false;
    }
    // The loop above has checked this size against the file, which bounds the allocation. The
    // vector hides the function text(), hence the qualified call below.
    std::vector<unsigned char> text(static_cast<std::size_t>(strings.size));
    if (!r.bytes(strings.offset, text.data(), text.size())) {
        why = murvelin::text(word::rd_elf_names_unreadable);
        return false;
    }
    for (std::size_t i = 0; i < e.sections.size(); ++i) {
        // Offset 0 into an empty string table counts as no name; any other offset at or past the
        // end is damage.
        if (name_at[i] >= text.size()) {
            if (name_at[i] == 0)
                continue;
            why = format<word::rd_elf_section_name_outside>(std::uint64_t{i});
            return false;
        }
        // An offset may point into the middle of a string: if ".rela.text" starts at 1, offset 6
        // gives ".text". The end is searched only within the table.
        const auto *from = text.data() + name_at[i];
        const void *nul = std::memchr(from, 0, text.size() - name_at[i]);
        if (nul == nullptr) {
            why = format<word::rd_elf_section_name_open>(std::uint64_t{i});
            return false;
        }
        e.sections[i].name.assign(
            reinterpret_cast<const char *>(from),
            static_cast<std::size_t>(static_cast<const unsigned char *>(nul) -
                                     from));
    }
    return true;
}

bool read_segments(const reader &r, const unsigned char *h, std::uint64_t phnum,
                   elf_file &e, std::string &why)
{
    const layout &l = r.l;
    std::vector<unsigned char> table;
    if (!read_table(r, r.word(h + l.phoff), phnum, r.half(h + l.phentsize),
                    l.ph_size, word::rd_elf_program_table, table, why))
        return false;
    std::uint64_t entsize = r.half(h + l.phentsize);
    e.segments.resize(static_cast<std::size_t>(phnum));
    for (std::size_t i = 0; i < e.segments.size(); ++i) {
        const unsigned char *p = table.data() + i * entsize;
        elf_segment &s = e.segments[i];
        s.type = static_cast<std::uint32_t>(r.full(p + l.p_type));
        s.offset = r.word(p + l.p_offset);
        s.vaddr = r.word(p + l.p_vaddr);
        s.paddr = r.word(p + l.p_paddr);
        s.filesz = r.word(p + l.p_filesz);
        s.memsz = r.word(p + l.p_memsz);
        // Only loadable segments are checked, as load_of passes over the others; their fields are
        // stored as found.
        if (s.type != pt_load)
            continue;
        // Each failed test sets why and drops to the return below the chain; only a sound segment
        // reaches the continue. The check of paddr keeps load_of's sum of paddr and an offset
        // within the segment from wrapping.
        std::uint64_t n = i;
        if (!inside(s.offset, s.filesz, r.src.size))
            why = format<word::rd_elf_segment_past_end>(n);
        else if (s.filesz > s.memsz)
            why = format<word::rd_elf_segment_larger>(n);
        else if (past_space(s.vaddr, s.memsz, r.is64) ||
                 past_space(s.paddr, s.memsz, r.is64))
            why = format<word::rd_elf_segment_wraps>(n);
        else
            continue;
        return false;
    }
    return true;
}

// The symbol table: .symtab, else .dynsym; nullptr for none.
const elf_section *symbol_table(const elf_file &e)
{
    // The type is the outer loop, so .symtab wins even where .dynsym stands first. The pointer
    // goes into e.sections and holds only while that vector is unchanged.
    for (std::uint32_t want : {sht_symtab, sht_dynsym})
        for (const elf_section &s : e.sections)
            if (s.type == want)
                return &s;
    return nullptr;
}

// The entries of a symbol table and their names (text: the table of
// names).
struct symbol_reader {
    // decode cannot fail and touches no strings; name does the checked lookup. They are apart so
    // that only symbols that are kept pay for a name, or fail by one.
    const reader &r;
    const elf_file &e;
    std::vector<unsigned char> text;
    std::string &why;

    // The fields of the entry at p.
    void decode(const unsigned char *p, elf_symbol &s) const
    {
        // One byte holds both: 0x12 is type 2 (stt_func) with binding 1 (stb_global).
        unsigned char info = p[e.is64 ? 4 : 12];
        s.type = info & 0xF;
        s.bind = static_cast<unsigned char>(info >> 4);
        s.section = static_cast<std::uint32_t>(r.half(p + (e.is64 ? 6 : 14)));
        s.value = e.is64 ? field(p + 8, 8, e.big) : field(p + 4, 4, e.big);
        s.size = e.is64 ? field(p + 16, 8, e.big) : field(p + 8, 4, e.big);
    }

    // The name of the entry at p (entry i).
    bool name(std::uint64_t i, const unsigned char *p, elf_symbol &s) const
    {
        std::uint64_t name_at = r.full(p);
        if (name_at >= text.size() && name_at != 0) {
            why = format<word::rd_elf_symbol_name_outside>(i);
            return false;
        }
        if (name_at < text.size()) {
            const auto *from = text.data() + name_at;
            const void *nul = std::memchr(from, 0, text.size() - name_at);
            if (nul == nullptr) {
                why = format<word::rd_elf_symbol_name_open>(i);
                return false;
            }
            s.name.assign(reinterpret_cast<const char *>(from),
                          static_cast<std::size_t>(
                              static_cast<const unsigned char *>(nul) - from));
        }
        return true;
    }
};

// The table in pieces, and of its entries only those kept: a table of
// millions of unsized entries costs no memory. Of the file symbols
// only the last before a kept one tells its file.
bool read_entries(const symbol_reader &y, const elf_section &table,
                  std::uint64_t count, std::uint64_t entsize,
                  std::vector<elf_symbol> &out)
{
    const std::size_t need = y.e.is64 ? 24 : 16;
    // About 64 KiB at a time: entries of 24 bytes give 2730 per piece, and an entry longer than
    // 65536 bytes still gives one. entsize must not be 0, which read_symbols sees to.
    const std::uint64_t per_piece = std::max<std::uint64_t>(1, 65536 / entsize);
    std::vector<unsigned char> piece;
    // A copy of the raw entry, as piece is overwritten by the next read while the file symbol may
    // still be pending. 24 bytes hold an entry of either class.
    unsigned char file_entry[24];
    std::uint64_t file_at = 0; // its index, 0 for none pending
    // Entry 0 of a symbol table is the reserved null symbol. Starting at 1 also leaves index 0
    // free to mean that no file symbol is pending.
    for (std::uint64_t first = 1; first < count; first += per_piece) {
        std::uint64_t n = std::min(per_piece, count - first);
        piece.resize(static_cast<std::size_t>(n * entsize));
        if (!y.r.bytes(table.offset + first * entsize, piece.data(),
                       piece.size())) {
            y.why = format<word::rd_elf_unreadable>(
                text(word::rd_elf_symbol_table).data());
            return false;
        }
        for (std::uint64_t k = 0; k < n; ++k) {
            const unsigned char *p =
                piece.data() + static_cast<std::size_t>(k * entsize);
            elf_symbol s;
            y.decode(p, s);
            // A later file symbol overwrites a pending one. For a.c, b.c, f, g with f and g kept,
            // out receives b.c, f, g, and the name of a.c is never looked at.
            if (s.type == stt_file) {
                std::memcpy(file_entry, p, need);
                file_at = first + k;
                continue;
            }
            if (!sized_in_memory(y.e, s))
                continue;
            if (file_at != 0) {
                elf_symbol f;
                y.decode(file_entry, f);
                if (!y.name(file_at, file_entry, f))
                    return false;
                out.push_back(std::move(f));
                // Cleared so that the next symbols of the same file do not repeat it.
                file_at = 0;
            }
            if (!y.name(first + k, p, s))
                return false;
            out.push_back(std::move(s));
        }
    }
    return true;
}

} // namespace

bool read_elf(const elf_source &src, elf_file &e, std::string &why)
{
    // Nothing of an earlier file survives, but after a failure e may be partly filled.
    e = elf_file{};
    unsigned char h[64] = {};
    // Only the identification is read at first, since its class byte decides whether the header is
    // 52 or 64 bytes long.
    if (!inside(0, 16, src.size) || !src.read(src.arg, 0, h, 16) ||
        std::memcmp(h,
                    "\x7f"
                    "ELF",
                    4) != 0) {
        why = text(word::rd_elf_not_elf);
        return false;
    }
    // Byte 4 is the class (1 for 32 bits, 2 for 64), byte 5 the byte order (1 little, 2 big), byte
    // 6 the version.
    if ((h[4] != 1 && h[4] != 2) || (h[5] != 1 && h[5] != 2) || h[6] != 1) {
        why = text(word::rd_elf_ident);
        return false;
    }
    e.is64 = h[4] == 2;
    e.big = h[5] == 2;
    reader r{src, e.is64 ? elf64 : elf32, e.big, e.is64};
    if (!r.bytes(0, h, r.l.header)) {
        why = text(word::rd_elf_header_cut);
        return false;
    }
    e.type = static_cast<std::uint16_t>(r.half(h + 16));
    e.machine = static_cast<std::uint16_t>(r.half(h + 18));
    std::uint64_t phnum = r.half(h + r.l.phnum);
    return read_sections(r, h, e, phnum, why) &&
           read_segments(r, h, phnum, e, why);
}

bool read_symbols(const elf_source &src, const elf_file &e,
                  std::vector<elf_symbol> &out, bool &found, std::string &why)
{
    out.clear();
    const elf_section *table = symbol_table(e);
    // A file without a symbol table is no error: the result is true, with found false and out
    // empty.
    found = table != nullptr;
    if (!found)
        return true;
    reader r{src, e.is64 ? elf64 : elf32, e.big, e.is64};
    const std::size_t need = e.is64 ? 24 : 16;
    // Index 0 is never a real section, so a link of 0 means that no string table is named.
    if (table->link == 0 || table->link >= e.sections.size()) {
        why = text(word::rd_elf_symtab_no_names);
        return false;
    }
    const elf_section &names = e.sections[table->link];
    if (names.type == sht_nobits || table->type == sht_nobits) {
        why = text(word::rd_elf_symtab_empty);
        return false;
    }
    // A missing entry size is taken as the standard one of the class. Bytes after the last whole
    // entry are ignored: 50 bytes of 24-byte entries count as 2.
    std::uint64_t entsize = table->entsize == 0 ? need : table->entsize;
    std::uint64_t count = table->size / entsize;
    if (count != 0 && !table_fits(r, table->offset, count, entsize, need,
                                  word::rd_elf_symbol_table, why))
        return false;
    symbol_reader y{
        r, e, std::vector<unsigned char>(static_cast<std::size_t>(names.size)),
        why};
    if (!r.bytes(names.offset, y.text.data(), y.text.size())) {
        why = text(word::rd_elf_symbol_names_past_end);
        return false;
    }
    return read_entries(y, *table, count, entsize, out);
}

bool sized_in_memory(const elf_file &e, const elf_symbol &y)
{
    // The index is tested against the table before it is used. That also turns away undefined
    // symbols (section 0) and reserved indexes such as 0xFFF1, where the file has fewer sections
    // than that.
    return (y.type == stt_func || y.type == stt_object) && y.size != 0 &&
           y.section != 0 && y.section < e.sections.size() &&
           (e.sections[y.section].flags & shf_alloc) != 0;
}

} // namespace murvelin
