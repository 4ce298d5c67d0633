// The headers of an ELF file, read and checked: the file header, the
// section headers with their names, the program headers. ELF32 and ELF64,
// little and big endian. Every offset, size, count and string index is
// checked against the file before it is used, so that a damaged or
// foreign file is an error that says what is wrong, never a read beyond
// the file; memory stays in proportion to the headers.
#ifndef MURVELIN_ELF_FILE_H
#define MURVELIN_ELF_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace murvelin {

// The section types, flags and segment types this reads by.
constexpr std::uint32_t sht_symtab = 2, sht_nobits = 8, sht_dynsym = 11,
                        sht_init_array = 14, sht_fini_array = 15,
                        sht_preinit_array = 16;
constexpr std::uint64_t shf_write = 0x1, shf_alloc = 0x2, shf_tls = 0x400;
constexpr std::uint32_t pt_load = 1;
constexpr std::uint16_t em_avr = 83;

struct elf_section {
    std::string name;
    std::uint32_t type = 0;
    std::uint64_t flags = 0, address = 0, offset = 0, size = 0;
    std::uint32_t link = 0;    // a symbol table's string table
    std::uint64_t entsize = 0; // a table's entry size
};

struct elf_segment {
    std::uint32_t type = 0;
    std::uint64_t offset = 0, vaddr = 0, paddr = 0, filesz = 0, memsz = 0;
};

struct elf_file {
    bool is64 = false, big = false;
    std::uint16_t type = 0, machine = 0;
    std::vector<elf_section> sections; // in the file's order
    std::vector<elf_segment> segments;
};

// Where the reader takes its bytes from: n bytes at offset at into to,
// false where the file has fewer.
struct elf_source {
    std::uint64_t size;
    bool (*read)(void *arg, std::uint64_t at, void *to, std::size_t n);
    void *arg;
};

// A symbol's type and binding, as this reads them.
constexpr unsigned char stt_object = 1, stt_func = 2, stt_file = 4;
constexpr unsigned char stb_local = 0, stb_global = 1, stb_weak = 2;

struct elf_symbol {
    std::string name;
    std::uint64_t value = 0, size = 0;
    unsigned char type = 0, bind = 0;
    std::uint32_t section = 0; // its section's index (0: none)
};

// Reads the headers. false, with why in the run's language ("keine
// ELF-Datei", "Abschnittstabelle hinter dem Dateiende", ...), where the
// file is none or is damaged.
bool read_elf(const elf_source &src, elf_file &e, std::string &why);

// Whether a list of sizes takes y: a function or object of some bytes in
// an allocated section of e.
bool sized_in_memory(const elf_file &e, const elf_symbol &y);

// The symbols of .symtab, or of .dynsym where there is none, that a list
// of sizes takes (sized_in_memory), each after the file symbol (STT_FILE)
// that stands last before it where that is another than the last one
// given; in the table's order. found false where the file has neither
// table. false, with why in the run's language, where the table or the names
// given are damaged. Memory stays in proportion to the symbols given.
bool read_symbols(const elf_source &src, const elf_file &e,
                  std::vector<elf_symbol> &out, bool &found, std::string &why);

} // namespace murvelin

#endif
