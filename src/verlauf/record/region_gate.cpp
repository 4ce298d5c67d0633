/*
 * Turns a HEX file into an image map and the map into one log entry and one row per recorded
 * region, then judges the rows against their budgets. map_hex_file fills the image_map whose
 * faults tell_faults prints, with_map_regions settles the list of regions and their budgets, and
 * record_regions takes each region's bytes from the map and appends them to the region's log.
 * judge_regions comes after the recording, since it passes over rows whose entry did not land.
 * Nothing is kept between calls: what they share travels in the map, the region list and the rows.
 */
#include "verlauf/record/region_gate.h"

#include <algorithm>
#include <cinttypes>

#include "count/hex_file.h"
#include "platform/platform.h"
#include "verlauf/history/history.h"
#include "verlauf/judge/compare.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/record/record.h"
#include "verlauf/render/map_report.h"
#include "verlauf/render/text.h"
#include "verlauf/tell/message.h"

namespace murvelin {

std::string region_log(const std::string &log, const std::string &name)
{
    std::size_t keep = log.size() - log_ending(log);
    return log.substr(0, keep) + "." + name + log.substr(keep);
}

bool with_map_regions(const std::vector<region> &own,
                      const std::vector<memory_region> &map,
                      const std::vector<region> &budgets,
                      std::vector<region> &out, std::string &missing)
{
    // The target's own regions go in first, so they win over a linker region of the same name. The
    // test below is against the growing list, so of two linker regions with one folded name the
    // first stays.
    out = own;
    std::vector<region> linker;
    add_map_regions(map, linker);
    for (const region &r : linker)
        if (std::none_of(out.begin(), out.end(), [&r](const region &had) {
                return same_folded(had.name, r.name);
            }))
            out.push_back(r);
    for (const region &b : budgets) {
        auto at = std::find_if(out.begin(), out.end(), [&b](const region &r) {
            return same_folded(r.name, b.name);
        });
        // On false, out already holds the budgets set before the missing name.
        if (at == out.end()) {
            missing = b.name;
            return false;
        }
        at->max = b.max;
    }
    return true;
}

void tell_faults(const char *hex, const image_map &m)
{
    for (const map_fault &f : m.faults)
        say<word::rec_hex_cause>(hex, fault_text(f).c_str());
    if (m.faults_total > m.faults.size())
        say<word::rec_hex_more_faults>(
            hex,
            static_cast<unsigned long long>(m.faults_total - m.faults.size()));
}

bool map_hex_file(const char *hex, const std::vector<region> &regions,
                  image_map &m)
{
    // The map reads its file at positions, twice where a fault names its
    // records: a pipe or a device will not do.
    if (kind_of(hex) == file_kind::other) {
        say<word::rec_hex_cause>(hex, text(word::rec_not_regular).data());
        return false;
    }
    int err = 0;
    std::FILE *fp = open_hex_file(hex, err);
    if (fp == nullptr) {
        say<word::rec_hex_cause>(hex, cause_text(err));
        return false;
    }
    // Mapped, the image is counted too: by murvelin's rules, and told as
    // the gate tells a file that is no HEX file or changed meanwhile.
    file_stamp before = stamp_of(fp);
    bool read = map_image(fp, m, err);
    file_stamp after = stamp_of(fp);
    // counted tells its own failure, so read is kept apart from ok: the message at the end is for
    // reading errors alone, from map_image or add_outside.
    bool ok = read && counted(hex, {m.total, m.stop_record, m.records, false, 0,
                                    changed_since(before, after)});
    if (ok && !regions.empty()) {
        read = add_outside(fp, outside_of(m, regions), m, err);
        ok = read;
    }
    std::fclose(fp);
    if (!read)
        say<word::rec_hex_read_error>(hex, cause_text(err));
    return ok;
}

bool record_regions(const image_map &m, const std::string &target,
                    const std::string &log, const std::vector<region> &all,
                    std::time_t start, std::vector<region_row> &rows)
{
    bool ok = true;
    for (const region &r : all) {
        std::uint64_t bytes = bytes_within(m, r.start, r.end);
        region_row row;
        row.target = target + "." + r.name;
        row.log = region_log(log, r.name);
        // A region with a log goes on being recorded, so that its last
        // entry is always of its target's last build.
        if (!worth_showing({&r, bytes, 0}) &&
            kind_of(row.log.c_str()) != file_kind::regular)
            continue;
        row.bytes = bytes;
        row.max = r.max;
        // Read before record_total appends, or it would be this build's own entry.
        row.before = last_total(row.log);
        recorded done;
        row.recorded = record_total(row.log.c_str(), bytes, start, done);
        // A failed append lowers ok but does not end the loop, and its row is still added, with
        // recorded false.
        ok = ok && row.recorded;
        rows.push_back(row);
    }
    return ok;
}

int judge_region(const char *target, std::uint64_t used, std::uint64_t reserved,
                 const std::optional<std::uint64_t> &max, unsigned warn)
{
    if (reserved == 0 || !max)
        return judge_total(target, used, max, warn);
    // The reserve counts as used: 900 used and 200 reserved against a budget of 1000 make 1100,
    // told as 100 over.
    std::uint64_t both = used + reserved;
    if (both > *max) {
        say<word::rec_over_reserved>(target, used, reserved, *max, both - *max);
        return exit_over;
    }
    // A warning is told but does not fail the gate.
    if (budget_state(both, max, warn) == status::warning) {
        char share[number_text_size];
        *put_share(share, both, *max, text(word::decimal_point)[0]) = '\0';
        say<word::rec_warn_reserved>(target, used, reserved, share, *max);
    }
    return exit_ok;
}

int judge_regions(const std::vector<region_row> &rows, unsigned warn)
{
    int status = exit_ok;
    // There is no early return, so the rows after one that is over are still judged and told.
    for (const region_row &r : rows)
        if (r.recorded && judge_region(r.target.c_str(), r.bytes, r.reserved,
                                       r.max, warn) == exit_over)
            status = exit_over;
    return status;
}

} // namespace murvelin
