// Where a build's stack may grow: what the link reserves for it (the
// symbol _Min_Stack_Size or __stack_size__, else a section .stack) and
// the linker map's RAM region that holds the initial stack pointer, with
// the static RAM placed in it.
#ifndef MURVELIN_STACK_ROOM_H
#define MURVELIN_STACK_ROOM_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace murvelin {

struct stack_room {
    std::optional<std::uint64_t> reserved; // what the link reserves
    std::string reserved_from;             // its symbol's or section's name
    bool from_symbol = false;
    // The initial stack pointer: Cortex-M's first word of the vector
    // table (else _estack), AVR's __stack in the data space (else the
    // data region's last byte).
    std::optional<std::uint64_t> pointer;
    // The region holding it, where the map is read and one does.
    bool map_read = false;
    std::optional<std::string> region;
    std::uint64_t room = 0;       // its bytes below the pointer
    std::uint64_t static_ram = 0; // RAM placed in it, reservations not
};

// Of the ELF file elf, linked with the map linker_map (empty: none) and
// the reservations named reserved. false (told) where the ELF file cannot
// be read; a map that cannot be read leaves map_read false.
bool read_stack_room(const char *elf, const std::string &linker_map,
                     const std::vector<std::string> &reserved, stack_room &out);

} // namespace murvelin

#endif
