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

#include "map/hex_map.h"
#include "map/regions.h"

namespace murvelin {

struct region_row {
    std::string target; // "app.boot"
    std::string log;    // "build/app.boot.groesse.log"
    std::uint64_t bytes = 0;
    std::optional<std::uint64_t> max;
    std::optional<std::uint64_t> before; // its log's last entry until now
    bool recorded = false;
};

// The log of region name beside the target's log: "app.groesse.log"
// gives "app.NAME.groesse.log", "app.log" "app.NAME.log".
std::string region_log(const std::string &log, const std::string &name);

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

// Each recorded row judged against its budget as the gate judges a
// target: exit_over where one is over, else exit_ok.
int judge_regions(const std::vector<region_row> &rows, unsigned warn);

} // namespace murvelin

#endif
