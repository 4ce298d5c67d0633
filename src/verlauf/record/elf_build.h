// A build's ELF file and the linker's map file read as the modes read
// them: every failure told with the file's name.
#ifndef MURVELIN_ELF_BUILD_H
#define MURVELIN_ELF_BUILD_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "elf/debug_info.h"
#include "elf/debug_line.h"
#include "elf/elf_file.h"
#include "elf/linker_map.h"
#include "elf/symbols.h"
#include "map/hex_map.h"
#include "map/regions.h"

namespace murvelin {

// The whole text of the open file fp, where it is a regular file of at
// most most bytes; false (untold) where it is not, or cannot be read.
bool read_small_file(std::FILE *fp, std::int64_t most, std::string &text);

// The file's headers; false (told) where it cannot be read or is no ELF
// file that this can judge (a relocatable object has nothing loaded).
bool read_elf_file(const char *name, elf_file &e);
// The same untold: false where name is no regular file too.
bool quietly_read_elf_file(const char *name, elf_file &e);

// The headers and, where the file has a symbol table, its sized symbols
// (found false where it has none); false (told) as read_elf_file.
// Of the rows, only the top largest are made (list_symbols).
bool read_elf_and_symbols(const char *name, elf_file &e, symbol_list &out,
                          bool &found, std::uint64_t top = UINT64_MAX);

// The headers and the sized symbols; false (told) as read_elf_file, or
// where the file has no symbol table.
bool read_elf_symbols(const char *name, elf_file &e, symbol_list &out,
                      std::uint64_t top = UINT64_MAX);
// The same as rows by their places in the table (symbol_rows_of).
bool read_elf_rows(const char *name, elf_file &e, symbol_rows &out);

// The line table of the ELF file name, whose headers e holds; false
// (told) where it cannot be read.
bool read_elf_lines(const char *name, const elf_file &e, elf_lines &out);

// The compile units of the ELF file name, as read_elf_lines.
bool read_elf_units(const char *name, const elf_file &e, elf_units &out);

// The linker's regions from the map file name, read in blocks as far as
// its table; false (told) where it cannot be read or holds none.
bool read_linker_map(const char *name, std::vector<memory_region> &out);
// The same untold: false where name is no regular file too.
bool quietly_read_linker_map(const char *name, std::vector<memory_region> &out);

// Whether the HEX file and the ELF file are of one build: every section
// the image holds (flash) lies in the HEX file whole, with the ELF file's
// bytes; sections that are neither flash nor RAM (an .eeprom left out by
// objcopy) may be missing, and HEX bytes outside every section (a gap
// fill, an appended checksum) are named once. false (told) where they are
// not, where the HEX file lacks the initial values of sections run in RAM
// and loaded from flash (objcopy -j .text: told as that), or where a file
// cannot be read.
bool one_build(const char *hex, const char *elf);

// Whether the map file is of the link that wrote the ELF file, by what
// both hold (a step after the link that rewrites the ELF file, a CRC put
// in or a strip, keeps it the link's): the sections the map lists at the
// ELF file's addresses and sizes, its format the ELF file's class and byte
// order. false (told) where they contradict each other or either cannot
// be read. The map's regions in regions, as read_linker_map reads them.
// Each allocated section that lies in no region of the map is told by
// name (it counts in no region's figure), unless name_unplaced is false
// (a gate that checks before it counts, and again when it records).
bool map_of_elf(const char *map, const char *elf,
                std::vector<memory_region> &regions, bool name_unplaced = true);

// The linker's regions as regions with their length as budget.
void add_map_regions(const std::vector<memory_region> &map,
                     std::vector<region> &regions);

} // namespace murvelin

#endif
