// A log's size history, and the gate (--hex) that first counts a build
// into the log: both show the log through the history pipeline, judge a
// total, and with --git note it on HEAD afterwards.
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "elf/elf_memory.h"
#include "platform/platform.h"
#include "verlauf/cli/modes.h"
#include "verlauf/git/git.h"
#include "verlauf/git/git_names.h"
#include "verlauf/history/history.h"
#include "verlauf/judge/compare.h"
#include "verlauf/modes/log_history_mode.h"
#include "verlauf/record/build_print.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/record/elf_gate.h"
#include "verlauf/record/record.h"
#include "verlauf/record/region_gate.h"
#include "verlauf/record/shares_listing.h"
#include "verlauf/record/symbol_listing.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

// The rules of the modes that show a log's history: one LOGDATEI.
// false (told) on a usage error.
bool log_history_options(const options &o)
{
    if (!o.target_max.empty()) {
        tell_usage(text(word::mode_target_max_needs_compare).data(),
                   o.target_max.front().first.c_str());
        return false;
    }
    if (option_given(o, "warn") && !o.max) {
        tell_usage(text(word::mode_warn_needs_max).data(), nullptr);
        return false;
    }
    if (o.operands.size() != 1) {
        tell_usage(
            text(o.operands.empty() ? word::mode_no_log : word::mode_more_logs)
                .data(),
            nullptr);
        return false;
    }
    return true;
}

} // namespace

bool log_request_fits(const history_request &h, bool git, const char *hex)
{
    auto refuse = [](const char *what, const char *value) {
        tell_usage(what, value);
        return false;
    };
    if (git && !safe_target_name(target_name(h.log_name)))
        return refuse(text(word::mode_bad_target_name).data(),
                      target_name(h.log_name).c_str());
    if (hex != nullptr && std::strcmp(h.log_name, "-") == 0)
        return refuse(text(word::mode_hex_needs_log).data(), h.log_name);
    // An entry appended to the image would break the next build.
    if (hex != nullptr && same_file(hex, h.log_name))
        return refuse(text(word::mode_log_is_hex).data(), h.log_name);
    // The chart replaces its file: never the log it is drawn from. The run
    // compares the opened log's identity too (standard input, links); this
    // check by name comes first, before --hex writes to the log.
    if (h.svg != nullptr && same_file(h.svg, h.log_name))
        return refuse(text(word::mode_svg_is_log).data(), h.svg);
    return true;
}

namespace {

// The log for reading: a directory or a file that cannot be read fails
// here, before anything is written to standard output.
std::FILE *open_log_input(const history_request &o)
{
    if (std::strcmp(o.log_name, "-") == 0) {
        set_binary(stdin); // a 0x1A in the log must not end it early
        return stdin;
    }
    int err = 0;
    std::FILE *in = open_to_read(o.log_name, "rb", err);
    if (in == nullptr)
        say_cause(o.log_name, err);
    return in;
}

// The chart replaces its file: never the log it is drawn from, by
// whatever name or descriptor the log came.
bool chart_is_log(const history_request &o, std::FILE *in)
{
    if (o.svg == nullptr || !same_file_fd(o.svg, fileno(in)))
        return false;
    tell_usage(text(word::mode_svg_is_log).data(), o.svg);
    return true;
}

// What the gate recorded besides the build: its regions, each a target.
struct build_regions {
    std::vector<region_row> rows;
    bool faulty = false; // the image has faults (told)
};

// The history of the log, up to this build's entry where there is one;
// with git the entry judged is noted on HEAD after the verdict, with the
// build's regions.
int show_log(const history_request &o, bool git, const run_env &env,
             const recorded *build, const build_regions *regions)
{
    std::FILE *in = open_log_input(o);
    if (in == nullptr || chart_is_log(o, in) ||
        (build == nullptr && !chart_may_replace(o.svg)))
        return exit_trouble;
    // A regular log of n bytes holds at most n + 1 lines: the widest row
    // number the table needs, known before the first row. The history of
    // a build ends with its own entry, whatever other runs appended since.
    std::uint64_t most = UINT64_MAX;
    std::int64_t size = regular_size(in);
    if (build != nullptr && build->end >= 0)
        most = static_cast<std::uint64_t>(build->end);
    std::uint64_t last_line = most != UINT64_MAX ? most + 1
                              : size >= 0 ? static_cast<std::uint64_t>(size) + 1
                                          : 0;
    std::unique_ptr<entry_source> src = log_entries(o.log_name, in, most);
    history_view v{o.log_name, std::nullopt, nullptr, last_line};
    if (build != nullptr)
        v.judged = build->total;
    history_result h = show_history(o, *src, v);
    if (in != stdin)
        std::fclose(in);
    if (!h.read)
        return exit_trouble;
    const summary &s = h.whole;
    std::vector<noted_entry> entries;
    if (build != nullptr || s.entries != 0) {
        entry_buf entry = build != nullptr
                              ? entry_text(build->total, date_text(env.start))
                              : entry_text(s.last.bytes, date_text(s.last));
        entries.emplace_back(target_name(o.log_name), entry.text);
    }
    if (regions != nullptr) {
        int judged = judge_regions(regions->rows, o.warn);
        if (h.status == exit_ok && (judged != exit_ok || regions->faulty))
            h.status = exit_over;
        for (const region_row &r : regions->rows)
            if (r.recorded)
                entries.emplace_back(
                    r.target, entry_text(r.bytes, date_text(env.start)).text);
    }
    // A gate with --elf left its symbols' listing: noted beside the size.
    std::vector<listing_block> listings;
    if (build != nullptr)
        if (std::optional<std::string> text = listing_of_build(o.log_name)) {
            listings.push_back({target_name(o.log_name), *text});
            if (std::optional<std::string> s = shares_of_build(o.log_name))
                listings.push_back({shares_block(target_name(o.log_name)), *s});
        }
    if (build != nullptr)
        if (std::optional<std::string> text = print_of_build(o.log_name))
            listings.push_back(
                {target_name(o.log_name) + "." + print_part, *text});
    if (git && !entries.empty() && record_in_git(entries, listings) != exit_ok)
        h.status = exit_trouble;
    return output_failed(h.out, env.stdout_closed) ? exit_trouble : h.status;
}

// A chart cut by the file-size limit is removed and told. A reader of
// standard output that went away (| head) ends the run quietly, as it
// ends cat; but where a chart, a verdict or a recorded build is still to
// come, only the table ends.
void set_signals(const history_request &o, bool gate)
{
    ignore_file_size_signal();
    if (o.svg != nullptr || o.max || gate)
        ignore_broken_pipe();
}

} // namespace

int show_target_log(const history_request &h, bool git, const run_env &env)
{
    if (!log_request_fits(h, git, nullptr))
        return exit_trouble;
    set_signals(h, false);
    return show_log(h, git, env, nullptr, nullptr);
}

int run_gate(const options &o, const run_env &given)
{
    if (!log_history_options(o))
        return exit_trouble;
    const char *log = o.operands[0];
    history_request h = history_of(o, log);
    if (!log_request_fits(h, o.git, o.hex))
        return exit_trouble;
    set_signals(h, true);
    // A chart that would replace another file fails before it records.
    std::vector<region> regions;
    const char *bad = nullptr;
    if (!regions_of(o.preset, o.region_args, regions, bad))
        return usage_error(text(word::mode_unknown_region).data(), bad);
    if ((o.linker_map != nullptr || o.ram_max) && o.elf == nullptr)
        return usage_error(text(word::mode_map_needs_elf).data(), nullptr);
    // An ELF file of another build, or a map of another link, records
    // nothing (the ELF file's part names what lies in no region).
    std::vector<memory_region> map;
    if (o.elf != nullptr && (!one_build(o.hex, o.elf) ||
                             (o.linker_map != nullptr &&
                              !map_of_elf(o.linker_map, o.elf, map, false))))
        return exit_trouble;
    // One date for the gate's entries, none of an earlier gate's.
    run_env env = given;
    env.start = gate_date(given.start, {log});
    recorded build;
    build_regions br;
    image_map m;
    // The image judged against the linker's regions too.
    std::vector<region> judged = regions;
    std::string missing;
    if (o.linker_map != nullptr &&
        !with_map_regions(regions, map, {}, judged, missing))
        return exit_trouble;
    if (!chart_may_replace(o.svg) ||
        !count_build(o.hex, log, judged, build.total, m))
        return exit_trouble;
    tell_faults(o.hex, m);
    br.faulty = m.faults_total != 0;
    // The build is recorded: its regions next (where there are any), each
    // in its own log, from the same map; then the ELF file's.
    bool landed =
        record_regions(m, target_name(log), log, regions, env.start, br.rows);
    if (o.elf != nullptr) {
        elf_gate g;
        g.target = target_name(log);
        g.log = log;
        g.elf = o.elf;
        g.linker_map = o.linker_map;
        g.reserved = default_reserved();
        g.regions = &regions;
        g.has_hex = true;
        g.flash = build.total;
        g.ram_max = o.ram_max;
        landed = record_elf(g, env.start, br.rows) && landed;
    }
    // The build's own entry last: a gate ended before it leaves figures
    // beside the log that are not of its date.
    if (!record_total(log, build.total, env.start, build))
        return exit_trouble;
    int status = show_log(h, o.git, env, &build, &br);
    return landed ? status : exit_trouble;
}

int run_log_history(const options &o, const run_env &env)
{
    if (!log_history_options(o))
        return exit_trouble;
    return show_target_log(history_of(o, o.operands[0]), o.git, env);
}

} // namespace murvelin
