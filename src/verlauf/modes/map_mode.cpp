// --karte HEXDATEI [--bereich ...] [--bereiche NAME] [--json]: the image's
// memory map from its own addresses, its faults, the data in each region.
#include "map/hex_map.h"
#include "map/regions.h"
#include "verlauf/map_report.h"
#include "verlauf/message.h"
#include "verlauf/modes.h"
#include "verlauf/output.h"
#include "verlauf/record.h"
#include "verlauf/region_gate.h"

namespace {

bool map_options(const options &o)
{
    if (!o.operands.empty() || o.hex != nullptr || o.svg != nullptr || o.last ||
        o.csv || o.markdown || o.junit || o.openmetrics || o.git || o.max) {
        tell_usage("--karte nimmt eine HEXDATEI und --bereich, --bereiche, "
                   "--warn, --gegen, --json",
                   nullptr);
        return false;
    }
    return true;
}

} // namespace

int run_map(options &o, const run_env &env)
{
    std::vector<region> regions;
    const char *bad = nullptr;
    if (!map_options(o))
        return exit_trouble;
    if (!regions_of(o.preset, o.region_args, regions, bad))
        return usage_error("--bereich NAME:MAX nennt keinen Bereich von "
                           "--bereiche",
                           bad);
    image_map m;
    std::uint64_t total = 0;
    if (!count_build(o.map_hex, total) || !map_hex_file(o.map_hex, regions, m))
        return exit_trouble;
    map_view v{o.map_hex, &m, total, use_of(m, regions), o.warn};
    std::string text = o.json ? map_json(v) : map_table(v);
    std::fputs(text.c_str(), stdout);
    int status = m.faults_total != 0 ? exit_over : exit_ok;
    for (const region_use &u : v.regions)
        if (budget_state(u.bytes, u.r->max, o.warn) == status::over_max)
            status = exit_over;
    output out;
    check(out);
    return output_failed(out, env.stdout_closed) ? exit_trouble : status;
}
