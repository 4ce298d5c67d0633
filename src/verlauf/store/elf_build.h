// A build's ELF file and the linker's map file read as the modes read
// them: every failure told with the file's name.
#ifndef MURVELIN_ELF_BUILD_H
#define MURVELIN_ELF_BUILD_H

#include <vector>

#include "elf/elf_file.h"
#include "elf/linker_map.h"
#include "map/regions.h"

namespace murvelin {

// The file's headers; false (told) where it cannot be read or is no ELF
// file that this can judge (a relocatable object has nothing loaded).
bool read_elf_file(const char *name, elf_file &e);

// The linker's regions from the map file name; false (told) where it
// cannot be read or holds none.
bool read_linker_map(const char *name, std::vector<memory_region> &out);

// The linker's regions as regions with their length as budget.
void add_map_regions(const std::vector<memory_region> &map,
                     std::vector<region> &regions);

} // namespace murvelin

#endif
