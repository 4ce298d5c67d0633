// --stapel FIRMWARE.elf --aufrufe DIR... [--wurzel NAME]... [--json]: the
// worst-case stack of each entry point from GCC's call graph and stack
// files and the code itself, and the program's with its interrupts. With
// --ziele F [--ziel NAME], what the file declares of that target's stack
// (and its folders, where --aufrufe gives none).
#include <cstdio>

#include "platform/platform.h"
#include "verlauf/cli/command_line.h"
#include "verlauf/cli/modes.h"
#include "verlauf/modes/target_gate_mode.h"
#include "verlauf/record/stack_build.h"
#include "verlauf/render/stack_report.h"
#include "verlauf/tell/message.h"
#include "verlauf/tell/output.h"

namespace murvelin {

int run_stack(const options &o, const run_env &env)
{
    if (!o.operands.empty())
        return usage_error(text(word::stk_takes_no_log).data(), o.operands[0]);
    std::vector<target_spec> targets;
    const target_spec *t = nullptr;
    if (o.targets_file != nullptr) {
        targets_request tr = targets_of(o);
        tr.region_logs = false;
        tr.regions_current = false;
        if (!load_targets(tr, targets))
            return exit_trouble;
        if (targets.size() != 1)
            return usage_error(text(word::stk_needs_target).data(), nullptr);
        t = &targets[0];
    }
    std::vector<const char *> folders = o.calls;
    if (folders.empty() && t != nullptr)
        for (const std::string &f : t->stack.calls)
            folders.push_back(f.c_str());
    if (folders.empty())
        return usage_error(text(word::stk_needs_calls).data(), nullptr);
    stack_request r;
    if (t != nullptr)
        r = stack_request_of(*t, o.stack, folders);
    r.elf = o.stack;
    r.folders = folders;
    r.roots = o.roots;
    stack_result result;
    if (!read_stack(r, result))
        return exit_trouble;
    // A reader that goes away is a failed output (told), not a signal.
    ignore_broken_pipe();
    write(stdout, stack_view{o.stack, &result}, o.form);
    output out;
    check(out);
    return output_failed(out, env.stdout_closed) ? exit_trouble : exit_ok;
}

} // namespace murvelin
