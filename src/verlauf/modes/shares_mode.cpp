// --anteile FIRMWARE.elf --linkerkarte MAP [--gegen ALT.elf --gegen-karte
// ALT.map] [--ebene EBENE] [--top N] [--json]: whose the bytes of a build
// are, from the linker map's input sections and the ELF file's sections
// and symbols, and how they changed against an older build.
#include <cerrno>
#include <cstdio>
#include <string>

#include "elf/elf_memory.h"
#include "elf/map_inputs.h"
#include "platform/platform.h"
#include "verlauf/cli/modes.h"
#include "verlauf/history/history.h"
#include "verlauf/judge/shares.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/render/shares_report.h"
#include "verlauf/render/treemap.h"
#include "verlauf/tell/message.h"
#include "verlauf/tell/output.h"

namespace murvelin {

namespace {

// The map's inputs, its listing read in blocks of this: a block, a cut
// line and the inputs are all it holds.
constexpr std::size_t map_block = std::size_t{1} << 20;

bool read_map_inputs(const char *name, std::vector<map_output> &inputs)
{
    int err = 0;
    std::FILE *fp = open_to_read(name, "rb", err);
    if (fp == nullptr) {
        say<word::shr_map_file>(name, cause_text(err));
        return false;
    }
    bool ok = regular_size(fp) >= 0;
    err = ok ? 0 : EISDIR;
    map_inputs_reader r(inputs);
    std::vector<char> block(ok ? map_block : 0);
    for (std::uint64_t at = 0; ok;) {
        errno = 0;
        long long got = read_at(fp, block.data(), block.size(), at);
        ok = got >= 0;
        err = ok ? 0 : errno != 0 ? errno : EIO;
        if (got <= 0 || !r.take({block.data(), static_cast<std::size_t>(got)}))
            break;
        at += static_cast<std::uint64_t>(got);
    }
    std::fclose(fp);
    if (!ok) {
        say<word::shr_map_file>(name, cause_text(err));
        return false;
    }
    std::string why;
    if (!r.finish(why)) {
        say<word::shr_map_file>(name, why.c_str());
        return false;
    }
    return true;
}

// The folder ld ran in, as the map's paths are taken from: the map's own.
std::string folder_of(const char *path)
{
    std::string p = path;
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? "" : p.substr(0, slash);
}

// One build's tree from its ELF file and map; false when told why not.
bool shares_of(const char *elf, const char *map_name, share_tree &tree)
{
    elf_file e;
    symbol_list symbols;
    std::vector<map_output> inputs;
    if (!read_elf_symbols(elf, e, symbols) ||
        !read_map_inputs(map_name, inputs))
        return false;
    elf_memory memory = memory_of(e, default_reserved());
    tree = attribute({&inputs, &memory, &symbols, folder_of(map_name)});
    for (const share_mismatch &m : tree.mismatches)
        say<word::shr_mismatch>(m.section.c_str(), m.difference);
    return true;
}

} // namespace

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
    share_tree tree;
    share_tree old;
    if (!shares_of(o.shares, o.linker_map, tree) ||
        (o.against != nullptr && !shares_of(o.against, o.against_map, old)))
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
