// The regions of one build in the gate: the image mapped, each region's
// bytes recorded as a target of its own ("app.boot") in a log beside the
// target's, so that the comparison, the chart and the history show it as
// any target; and the image's faults told.
#ifndef MURVELIN_REGION_GATE_H
#define MURVELIN_REGION_GATE_H

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "elf/linker_map.h"
#include "map/hex_map.h"
#include "map/regions.h"

namespace murvelin {

struct region_row {
    std::string target;                  // "app.boot"
    std::string log;                     // "build/app.boot.groesse.log"
    std::uint64_t bytes = 0;             // recorded: what is used
    std::optional<std::uint64_t> max;    // for bytes and reserved together
    std::optional<std::uint64_t> before; // its log's last entry until now
    bool recorded = false;
    std::uint64_t reserved = 0; // beside bytes: the stack and heap reserve
};

// The log of region name beside the target's log: "app.groesse.log"
// gives "app.NAME.groesse.log", "app.log" "app.NAME.log".
std::string region_log(const std::string &log, const std::string &name);

// The regions of a target with the linker's map: its own, then each of
// the map's that none of them names (folded), its length the budget;
// then each of budgets on the region of its name. false where a budget
// names no region (missing: its name).
bool with_map_regions(const std::vector<region> &own,
                      const std::vector<memory_region> &map,
                      const std::vector<region> &budgets,
                      std::vector<region> &out, std::string &missing);

// The image hex mapped, data outside every region a fault (false, told,
// where it cannot be read). The caller has counted it as the gate does.
bool map_hex_file(const char *hex, const std::vector<region> &regions,
                  image_map &m);

// The map's faults on standard error, each with the file's name.
void tell_faults(const char *hex, const image_map &m);

// Each region of the build recorded: those named always, a preset's only
// where it holds data or has a budget. false where a log did not take
// its entry (told; the other regions are still recorded).
bool record_regions(const image_map &m, const std::string &target,
                    const std::string &log, const std::vector<region> &all,
                    std::time_t start, std::vector<region_row> &rows);

// A region's use judged against its budget as the gate judges a target,
// its reserve with it (a reservation that does not fit is a fault of the
// build), told on standard error: exit_over or exit_ok.
int judge_region(const char *target, std::uint64_t used, std::uint64_t reserved,
                 const std::optional<std::uint64_t> &max, unsigned warn);

// Each recorded row judged so: exit_over where one is over, else exit_ok.
int judge_regions(const std::vector<region_row> &rows, unsigned warn);

} // namespace murvelin

#endif
