// --symbole FIRMWARE.elf [--gegen ALT.elf|ALT.symbole.tsv|git:REV
// --ziel NAME] [--top N] [--json]: the largest functions and objects of a
// build, or what grew against another (with git:REV, the listing noted
// with NAME's base figure, as --vergleich git:REV finds it).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "elf/elf_memory.h"
#include "log/usage_log.h"
#include "platform/platform.h"
#include "verlauf/cli/modes.h"
#include "verlauf/git/git.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/record/symbol_lines.h"
#include "verlauf/record/symbol_listing.h"
#include "verlauf/render/symbol_report.h"
#include "verlauf/tell/message.h"
#include "verlauf/tell/output.h"

namespace murvelin {

namespace {

// The sections of e that are loaded from flash and run in RAM (.data):
// their symbols cost both.
std::set<std::string> both_memories(const elf_file &e)
{
    std::set<std::string> names;
    for (const placed_section &p : memory_of(e, default_reserved()).sections)
        if (p.kind == section_kind::flash_ram)
            names.insert(p.section->name);
    return names;
}

// Whether the file name begins as a listing (else it is read as ELF).
bool is_listing(const char *name)
{
    int err = 0;
    std::FILE *fp = kind_of(name) == file_kind::regular
                        ? open_to_read(name, "rb", err)
                        : nullptr;
    std::string start(std::strlen(listing_start), '\0');
    bool listing = fp != nullptr &&
                   read_all_at(fp, start.data(), start.size(), 0, err) &&
                   start == listing_start;
    if (fp != nullptr)
        std::fclose(fp);
    return listing;
}

// The symbols noted with target's base figure of the comparison with
// rev (git:REV without its "git:"); false (told) where the notes hold
// none, or only one of another build.
bool noted_symbols(const char *rev, const std::string &target, symbol_list &out)
{
    std::vector<base_figure> base;
    std::string named;
    if (!git_base(rev, {target}, base, named))
        return false;
    if (base.empty() || !base[0].found) {
        say<word::github_no_figure>(target.c_str(), rev);
        return false;
    }
    const noted &n = *base[0].found;
    std::optional<std::string> listed = noted_listing(n.commit, target);
    std::string entry;
    std::string why;
    bool found = listed && read_listing(*listed, out, entry, why) &&
                 entry == entry_text(n.entry.bytes, date_text(n.entry)).text;
    if (!found)
        say<word::github_no_listing>(target.c_str(), n.commit.c_str());
    return found;
}

// The table of what changed against o.against: no row of either build is
// shown, so both are held as rows by their places (a listing, or one from
// the notes, as it is read). false (told) where one cannot be read.
bool compare_table(const options &o, bool from_notes)
{
    elf_file e;
    elf_file base;
    symbol_rows now;
    symbol_rows before;
    symbol_list listed;
    bool is_listed = from_notes || is_listing(o.against);
    if (!read_elf_rows(o.symbols, e, now) ||
        (from_notes && !noted_symbols(o.against + 4, o.named[0], listed)) ||
        (is_listed && !from_notes && !load_symbols(o.against, listed)) ||
        (!is_listed && !read_elf_rows(o.against, base, before)))
        return false;
    ignore_broken_pipe();
    if (is_listed && !listed.layout_known)
        mark_loaded(listed, both_memories(e));
    symbol_diff d =
        is_listed ? diff_symbols(listed, now) : diff_symbols(before, now);
    symbol_list shown; // the table shows none of the new build's rows
    write(stdout, symbol_diff_view{o.symbols, o.against, &shown, &d, o.top},
          o.form);
    return true;
}

} // namespace

int run_symbols(const options &o, const run_env &env)
{
    if (!o.operands.empty())
        return usage_error(text(word::mode_symbols_no_log).data(),
                           o.operands[0]);
    bool from_notes =
        o.against != nullptr && std::strncmp(o.against, "git:", 4) == 0;
    if (from_notes && o.named.size() != 1)
        return usage_error(text(word::github_one_target).data(), nullptr);
    if (!from_notes && !o.named.empty())
        return usage_error(text(word::github_target_alone).data(), nullptr);
    if (o.against != nullptr && o.form != output_form::json) {
        if (!compare_table(o, from_notes))
            return exit_trouble;
        output out;
        check(out);
        return output_failed(out, env.stdout_closed) ? exit_trouble : exit_ok;
    }
    elf_file e;
    elf_file base;
    symbol_list now;
    symbol_list before;
    // The base may be an ELF file or the listing a gate kept beside its log;
    // where that knows no sections' layout (an older listing), this
    // build's stands in.
    bool listed = o.against != nullptr && !from_notes && is_listing(o.against);
    // The table of one build shows its largest rows alone: the rest are
    // counted, not made.
    std::uint64_t made = o.against == nullptr && o.form != output_form::json
                             ? o.top
                             : UINT64_MAX;
    if (!read_elf_symbols(o.symbols, e, now, made) ||
        (from_notes && !noted_symbols(o.against + 4, o.named[0], before)) ||
        (listed && !load_symbols(o.against, before)) ||
        (o.against != nullptr && !listed && !from_notes &&
         !read_elf_symbols(o.against, base, before)))
        return exit_trouble;
    // A reader that goes away is a failed output (told), not a signal.
    ignore_broken_pipe();
    if (o.against == nullptr) {
        write(stdout, symbol_view{o.symbols, &now, o.top}, o.form);
    } else {
        if (!before.layout_known)
            mark_loaded(before, both_memories(e));
        symbol_diff d = diff_symbols(before, now);
        symbol_diff_view v{o.symbols, o.against, &now, &d, o.top};
        // The changes' source lines, for the programs that read JSON.
        elf_lines lines;
        std::vector<std::optional<source_line>> at;
        if (o.form == output_form::json) {
            if (!read_elf_lines(o.symbols, e, lines))
                return exit_trouble;
            char here[4096];
            at =
                lines_of_changes(d, now, e, lines.table,
                                 working_folder(here, sizeof here) ? here : "");
            v.lines = &at;
            v.line_info = lines.present;
        }
        write(stdout, v, o.form);
    }
    output out;
    check(out);
    return output_failed(out, env.stdout_closed) ? exit_trouble : exit_ok;
}

} // namespace murvelin
