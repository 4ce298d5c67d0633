// One build's shares read from its ELF file and linker map, and the
// gate's records of a target's component budgets: each budgeted
// component's flash as the target "fw.komponente.NAME", in its log beside
// the target's.
#ifndef MURVELIN_SHARES_GATE_H
#define MURVELIN_SHARES_GATE_H

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "elf/map_inputs.h"
#include "verlauf/judge/shares.h"
#include "verlauf/record/region_gate.h"

namespace murvelin {

// The build's tree, the map's paths taken from where ld ran, the rules'
// components where rules is given; a map that does not add up is told
// with the difference. false where a file cannot be read (told).
bool read_shares(const char *elf, const char *linker_map,
                 const share_rules *rules, share_tree &tree);

// The map's input sections, read in blocks; false where it cannot be
// read (told), or where it lists none, told unless unlisted is given
// (then set).
bool read_map_file(const char *linker_map, std::vector<map_output> &inputs,
                   bool *unlisted = nullptr);

// The folder ld ran in, which the map's relative paths are taken from:
// the map's own (map_folder), as a CMake build or a Makefile run in its
// build folder writes it; but where every relative input already begins
// with the map folder's last parts ("build/main.o" in "build/fw.map"), ld
// ran above it and wrote the map below: that folder then. "" for the
// current one.
std::string ld_folder(const std::string &map_folder,
                      const std::vector<map_output> &inputs);

// The folder of a map's path, "" for none: "build/fw.map" is "build"
// (and "build\\fw.map" on Windows), with forward slashes.
std::string folder_of(const char *path);

// No rules, the working folder the project's root.
share_rules working_rules();

// The part of a component's target beside its target: "komponente.lwip".
std::string component_part(const std::string &component);

struct component_gate {
    std::string target; // "fw"
    std::string log;    // the target's
    const char *elf = nullptr, *linker_map = nullptr;
    const share_rules *rules = nullptr;
    const std::vector<std::pair<std::string, std::uint64_t>> *budgets = nullptr;
};

// A row per budget, in their order, each recorded dated start. Where the
// files cannot be read (told) the rows are not recorded. false where a
// budget names a component that neither a rule nor the build yields
// (told): nothing is recorded then.
bool record_components(const component_gate &g, std::time_t start,
                       std::vector<region_row> &rows);

} // namespace murvelin

#endif
