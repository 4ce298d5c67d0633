// The input sections of a GNU ld map file (-Wl,-Map=...): for each output
// section of the "Linker script and memory map" listing, where each of its
// bytes came from: an input section of an object (a file "obj/main.o", an
// archive's member "path/libc.a(memcpy.o)"), the linker's fill, or data
// the script itself wrote (LONG, BYTE ...), which count as fill too.
#ifndef MURVELIN_MAP_INPUTS_H
#define MURVELIN_MAP_INPUTS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "elf/linker_map.h"

namespace murvelin {

struct map_input {
    std::string section; // ".text.ring_put", "COMMON"; "" for fill
    std::string file;    // as the map names it; "" for fill
    std::uint64_t address = 0, size = 0;
    bool fill = false;
};

struct map_output {
    std::string name;
    std::uint64_t address = 0, size = 0;
    std::vector<map_input> inputs; // in the map's order
};

// The output sections of the listing that have an address, with their
// inputs of some bytes, in the map's order (a name too long for its
// column wraps the numbers onto the next line; a file's name may hold
// blanks). false, with why, where the text has no listing or one of its
// lines is longer than 4 MiB (no linker writes one). A line it cannot
// read (a map cut or damaged) is passed by: its bytes are then missing
// from the inputs, which gaps_of shows. Linear in the text.
bool read_map_inputs(std::string_view map, std::vector<map_output> &out,
                     std::string &why);

// The same read from a text given in blocks, front to back, each line once:
// it keeps a line that a block's end cuts, not the text, and passes by
// what comes before the listing with a fast search.
class map_inputs_reader {
  public:
    explicit map_inputs_reader(std::vector<map_output> &into) : out(into) {}
    // The next bytes of the text; false once the rest can add nothing (the
    // cross reference begins, or a line is too long).
    bool take(std::string_view bytes);
    // The text's end: read_map_inputs's answer.
    bool finish(std::string &why);

  private:
    void line(std::string_view l);
    std::vector<map_output> &out;
    map_lines lines;
    std::string pending_input;  // a name whose numbers wrap to the next line
    std::string pending_output; // the same for an output section
    bool in_output = false;
    int place = 0; // 0 before the listing, 1 in it, 2 past it
    bool too_long = false;
};

// The bytes of an output section no input covers, as ranges [from, to),
// and whether its inputs overlap or run beyond it (the map does not add
// up: a listing of another link, or damaged).
struct map_gaps {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::uint64_t uncovered = 0;
    bool overlaps = false;
};

map_gaps gaps_of(const map_output &o);

} // namespace murvelin

#endif
