// --karte HEXDATEI [--bereich ...] [--bereiche NAME] [--json]: the image's
// memory map from its own addresses, its faults, the data in each region;
// with --gegen ALT.hex what changed against an older image.
#include "count/hex_file.h"
#include "map/hex_map.h"
#include "map/image_diff.h"
#include "map/regions.h"
#include "platform/platform.h"
#include "verlauf/cli/modes.h"
#include "verlauf/record/record.h"
#include "verlauf/record/region_gate.h"
#include "verlauf/render/map_report.h"
#include "verlauf/tell/message.h"
#include "verlauf/tell/output.h"

namespace murvelin {

namespace {

bool map_options(const options &o)
{
    if (!o.operands.empty()) {
        tell_usage(text(word::mode_map_no_log).data(), o.operands[0]);
        return false;
    }
    return true;
}

// The exit status of a map: a fault, or a region over its budget, is 1.
int map_status(const image_map &m, const std::vector<region_use> &use,
               unsigned warn)
{
    int status = m.faults_total != 0 ? exit_over : exit_ok;
    for (const region_use &u : use)
        if (budget_state(u.bytes, u.r->max, warn) == status::over_max)
            status = exit_over;
    return status;
}

// The image's content for --gegen; false (told) on a read error.
bool load_file(const char *name, loaded_image &im)
{
    int err = 0;
    std::FILE *fp = open_hex_file(name, err);
    bool ok = fp != nullptr && load_image(fp, im.map, im.bytes, err);
    if (fp != nullptr)
        std::fclose(fp);
    if (!ok)
        say<word::mode_hex_cause>(name, cause_text(err));
    return ok;
}

// NEU against ALT: both mapped and read; faults of either told.
int run_against(const options &o, const std::vector<region> &regions)
{
    loaded_image after;
    loaded_image before;
    for (auto [name, im] :
         {std::pair{o.map_hex, &after}, std::pair{o.against, &before}})
        if (!map_hex_file(name, regions, im->map) || !load_file(name, *im))
            return exit_trouble;
    // Every list as long as the faults' unless all are asked for.
    image_diff d = diff_images(before, after, o.whole ? 0 : most_faults);
    diff_view v{o.map_hex,
                o.against,
                &after.map,
                &before.map,
                &d,
                use_of(after.map, regions),
                use_of(before.map, regions)};
    tell_faults(o.map_hex, after.map);
    tell_faults(o.against, before.map);
    int status = map_status(after.map, v.regions_after, o.warn);
    write(stdout, v, o.form);
    return after.map.faults_total + before.map.faults_total != 0 ? exit_over
                                                                 : status;
}

} // namespace

int run_map(const options &o, const run_env &env)
{
    std::vector<region> regions;
    const char *bad = nullptr;
    if (!map_options(o))
        return exit_trouble;
    if (!regions_of(o.preset, o.region_args, regions, bad))
        return usage_error(text(word::mode_unknown_region).data(), bad);
    // The status is the map's verdict: a reader that went away (| head)
    // ends the text, not the verdict.
    ignore_broken_pipe();
    int status = exit_ok;
    if (o.against != nullptr) {
        status = run_against(o, regions);
        if (status == exit_trouble)
            return status;
    } else {
        image_map m;
        if (!map_hex_file(o.map_hex, regions, m))
            return exit_trouble;
        map_view v{o.map_hex, &m, m.total, use_of(m, regions), o.warn};
        status = map_status(m, v.regions, o.warn);
        write(stdout, v, o.form);
    }
    output out;
    check(out);
    return output_failed(out, env.stdout_closed) ? exit_trouble : status;
}

} // namespace murvelin
