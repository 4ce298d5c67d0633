// --symbole FIRMWARE.elf [--gegen ALT.elf|ALT.symbole.tsv] [--top N]
// [--json]: the largest functions and objects of a build, or what grew
// against another.
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "verlauf/build/elf_build.h"
#include "verlauf/build/symbol_listing.h"
#include "verlauf/cli/message.h"
#include "verlauf/cli/modes.h"
#include "verlauf/cli/output.h"
#include "verlauf/render/symbol_report.h"

namespace murvelin {

int run_symbols(options &o, const run_env &env)
{
    if (!o.operands.empty())
        return usage_error("--symbole nimmt keine LOGDATEI", o.operands[0]);
    elf_file e;
    symbol_list now;
    symbol_list before;
    // The base may be an ELF file or the listing a gate kept beside its log.
    if (!read_elf_symbols(o.symbols, e, now) ||
        (o.against != nullptr && !load_symbols(o.against, before)))
        return exit_trouble;
    bool json = o.form == output_form::json;
    std::string text;
    if (o.against == nullptr) {
        symbol_view v{o.symbols, &now, o.top};
        text = json ? symbols_json(v) : symbols_table(v);
    } else {
        symbol_diff d = diff_symbols(before, now);
        symbol_diff_view v{o.symbols, o.against, &now, &d, o.top};
        text = json ? symbol_diff_json(v) : symbol_diff_table(v);
    }
    ignore_broken_pipe();
    std::fputs(text.c_str(), stdout);
    output out;
    check(out);
    return output_failed(out, env.stdout_closed) ? exit_trouble : exit_ok;
}

} // namespace murvelin
