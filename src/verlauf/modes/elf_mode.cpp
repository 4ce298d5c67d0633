// --elf FIRMWARE.elf [--bereich ...] [--bereiche avr] [--json]: flash,
// static RAM and the stack and heap reservation from an ELF file's
// sections, and the regions they lie in.
#include <algorithm>
#include <cstdio>
#include <string>

#include "elf/elf_file.h"
#include "elf/elf_memory.h"
#include "elf/linker_map.h"
#include "platform/platform.h"
#include "verlauf/cli/modes.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/render/elf_report.h"
#include "verlauf/tell/message.h"
#include "verlauf/tell/output.h"

namespace murvelin {

int run_elf(const options &o, const run_env &env)
{
    if (!o.operands.empty())
        return usage_error(text(word::mode_elf_no_log).data(), o.operands[0]);
    elf_file e;
    std::vector<memory_region> map;
    if (!read_elf_file(o.elf, e) ||
        (o.linker_map != nullptr && !map_of_elf(o.linker_map, o.elf, map)))
        return exit_trouble;
    // An AVR file brings its regions by itself, the linker's map replaces
    // them.
    const char *preset =
        o.preset == nullptr && e.machine == em_avr && o.linker_map == nullptr
            ? "avr"
            : o.preset;
    std::vector<region> regions;
    add_map_regions(map, regions);
    // NAME:MAX for a region of the map: its budget, as in a target file.
    std::vector<const char *> args;
    std::vector<region> budgets;
    for (const char *a : o.region_args) {
        region r;
        bool budget_only = false;
        const char *what = nullptr;
        bool of_map = read_region(a, r, budget_only, what) && budget_only &&
                      std::any_of(map.begin(), map.end(), [&r](const auto &m) {
                          return same_folded(m.name, r.name);
                      });
        if (of_map)
            budgets.push_back(r);
        else
            args.push_back(a);
    }
    const char *bad = nullptr;
    std::vector<region> named;
    if (!regions_of(preset, args, named, bad))
        return usage_error(text(word::mode_unknown_region).data(), bad);
    for (const region &r : named)
        put_region(regions, r, false);
    for (const region &b : budgets)
        for (region &r : regions)
            if (r.preset && same_folded(r.name, b.name))
                r.max = b.max;
    elf_memory m = memory_of(e, default_reserved(),
                             o.linker_map != nullptr ? &map : nullptr);
    elf_view v{o.elf, &e, &m, elf_use_of(m, regions), o.warn};
    // The linker's regions that hold nothing are left out (fuses, lock
    // bits and signatures of every AVR map).
    v.regions.erase(std::remove_if(v.regions.begin(), v.regions.end(),
                                   [&map](const elf_region_use &u) {
                                       return u.r->preset && u.used == 0 &&
                                              u.reserved == 0 && !map.empty();
                                   }),
                    v.regions.end());
    ignore_broken_pipe();
    write(stdout, v, o.form);
    output out;
    check(out);
    return output_failed(out, env.stdout_closed) ? exit_trouble : elf_status(v);
}

} // namespace murvelin
