// [--ziele DATEI] --anteile FIRMWARE.elf --linkerkarte MAP [--gegen ALT.elf
// --gegen-karte ALT.map] [--ebene EBENE] [--top N] [--json]: whose the bytes of
// a build are, from the linker map's input sections and the ELF file's sections
// and symbols, and how they changed against an older build.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "verlauf/cli/modes.h"
#include "verlauf/history/history.h"
#include "verlauf/judge/shares.h"
#include "verlauf/record/shares_gate.h"
#include "verlauf/render/shares_report.h"
#include "verlauf/render/treemap.h"
#include "verlauf/targets/targets.h"
#include "verlauf/tell/message.h"
#include "verlauf/tell/output.h"

namespace murvelin {

int run_shares(const options &o, const run_env &env)
{
    if (!o.operands.empty())
        return usage_error(text(word::shr_takes_no_log).data(), o.operands[0]);
    if (o.linker_map == nullptr)
        return usage_error(text(word::shr_needs_map).data(), nullptr);
    if (o.against != nullptr && o.against_map == nullptr)
        return usage_error(text(word::shr_needs_old_map).data(), nullptr);
    if (o.against == nullptr && o.against_map != nullptr)
        return usage_error(text(word::shr_old_map_alone).data(), nullptr);
    if (o.svg != nullptr && !chart_may_replace(o.svg))
        return exit_trouble;
    // The target file's rules, its folder the project's root; else the
    // working folder's, with no rules.
    share_rules rules = working_rules();
    if (o.targets_file != nullptr) {
        std::vector<target_spec> targets;
        targets_request tr = targets_of(o);
        tr.region_logs = false;
        tr.regions_current = false;
        if (!load_targets(tr, targets))
            return exit_trouble;
        rules = targets[0].shares;
    }
    share_tree tree;
    share_tree old;
    if (!read_shares(o.shares, o.linker_map, &rules, tree) ||
        (o.against != nullptr &&
         !read_shares(o.against, o.against_map, &rules, old)))
        return exit_trouble;
    share_changes changes;
    if (o.against != nullptr)
        changes = compare_shares(old, tree);
    if (o.svg != nullptr &&
        !save_text(o.svg,
                   treemap_svg(tree, o.against != nullptr ? &changes : nullptr,
                               o.against != nullptr
                                   ? format<word::shr_svg_diff_title>(o.shares,
                                                                      o.against)
                                   : format<word::shr_svg_title>(o.shares))))
        return exit_trouble;
    // A reader that goes away is a failed output (told), not a signal.
    ignore_broken_pipe();
    std::uint64_t top = option_given(o, "top") ? o.top : 10;
    if (o.against != nullptr) {
        write(stdout,
              shares_diff_view{o.shares, o.linker_map, o.against, o.against_map,
                               &tree, &changes, o.level, top},
              o.form);
    } else {
        write(stdout, shares_view{o.shares, o.linker_map, &tree, o.level, top},
              o.form);
    }
    output out;
    check(out);
    return output_failed(out, env.stdout_closed) ? exit_trouble : exit_ok;
}

} // namespace murvelin
