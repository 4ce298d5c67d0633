// --stapel FIRMWARE.elf --aufrufe DIR... [--wurzel NAME]... [--json]: the
// worst-case stack of each entry point from GCC's call graph and stack
// files and the code itself, and the program's with its interrupts.
#include <cstdio>

#include "platform/platform.h"
#include "verlauf/cli/modes.h"
#include "verlauf/record/stack_build.h"
#include "verlauf/render/stack_report.h"
#include "verlauf/tell/message.h"
#include "verlauf/tell/output.h"

namespace murvelin {

int run_stack(const options &o, const run_env &env)
{
    if (!o.operands.empty())
        return usage_error(text(word::stk_takes_no_log).data(), o.operands[0]);
    if (o.calls.empty())
        return usage_error(text(word::stk_needs_calls).data(), nullptr);
    stack_request r;
    r.elf = o.stack;
    r.folders = o.calls;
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
