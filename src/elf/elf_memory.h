// What each allocated section of an ELF file occupies: flash at its load
// address where its bytes are in the image, RAM at its run address where
// it is written to, holds no bytes (.bss) or runs elsewhere than it is
// loaded (.data, code copied to RAM); the tables of constructors are
// loaded and only read, flash like code; a stack or heap reservation is
// reserved, not used. On AVR the data space is RAM and EEPROM, fuses, lock
// bits and signature are neither.
#ifndef MURVELIN_ELF_MEMORY_H
#define MURVELIN_ELF_MEMORY_H

#include <cstdint>
#include <string>
#include <vector>

#include "elf/elf_file.h"
#include "elf/linker_map.h"

namespace murvelin {

enum class section_kind { flash, ram, flash_ram, reserved, other };

struct placed_section {
    const elf_section *section;
    // Where its bytes are loaded from; its run address where the image
    // holds none of them (.bss, or past its segment's file size).
    std::uint64_t load;
    section_kind kind;
};

struct elf_memory {
    std::vector<placed_section> sections; // allocated, above 0 bytes
    std::uint64_t flash = 0, ram = 0, reserved = 0;
};

// The default names of the stack and heap reservations.
std::vector<std::string> default_reserved();

// A section written to (but the tables of constructors and destructors)
// or without bytes counts toward RAM. One run elsewhere than it is loaded
// does too, unless the linker's regions (map, or nullptr) tell otherwise:
// the region its run address lies in has attributes and is not writable
// (flash mapped for execution in place).
elf_memory memory_of(const elf_file &e,
                     const std::vector<std::string> &reserved_names,
                     const std::vector<memory_region> *map = nullptr);

// "flash", "ram", "flash+ram", "reserved", "other".
const char *kind_word(section_kind k);

} // namespace murvelin

#endif
