// --elf FIRMWARE.elf [--bereich ...] [--bereiche avr] [--json]: flash,
// static RAM and the stack and heap reservation from an ELF file's
// sections, and the regions they lie in.
#include <cstdio>
#include <string>

#include "elf/elf_file.h"
#include "elf/elf_memory.h"
#include "platform/platform.h"
#include "verlauf/cli/message.h"
#include "verlauf/cli/modes.h"
#include "verlauf/cli/output.h"
#include "verlauf/render/elf_report.h"

namespace {

bool read_from(void *arg, std::uint64_t at, void *to, std::size_t n)
{
    auto *fp = static_cast<std::FILE *>(arg);
    for (auto *p = static_cast<char *>(to); n > 0;) {
        long long got = read_at(fp, p, n, at);
        if (got <= 0)
            return false;
        p += got;
        at += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// The file's headers; false (told) where it cannot be read or is no ELF
// file that this can judge.
bool read_file(const char *name, elf_file &e)
{
    if (kind_of(name) == file_kind::other) {
        say("ELF-Datei %s: keine regulaere Datei\n", name);
        return false;
    }
    int err = 0;
    std::FILE *fp = open_to_read(name, "rb", err);
    if (fp == nullptr) {
        say("ELF-Datei %s: %s\n", name, cause_text(err));
        return false;
    }
    std::int64_t size = regular_size(fp);
    std::string why;
    bool ok =
        size >= 0 &&
        read_elf({static_cast<std::uint64_t>(size), read_from, fp}, e, why);
    std::fclose(fp);
    if (!ok) {
        say("ELF-Datei %s: %s\n", name,
            size < 0 ? "keine regulaere Datei" : why.c_str());
        return false;
    }
    for (const elf_segment &g : e.segments)
        if (g.type == pt_load)
            return true;
    say("ELF-Datei %s: kein ladbares Segment (eine Objektdatei, nicht "
        "gebunden?)\n",
        name);
    return false;
}

} // namespace

int run_elf(options &o, const run_env &env)
{
    if (!o.operands.empty())
        return usage_error("--elf nimmt keine LOGDATEI", o.operands[0]);
    elf_file e;
    if (!read_file(o.elf, e))
        return exit_trouble;
    // An AVR file brings its regions by itself.
    const char *preset =
        o.preset == nullptr && e.machine == em_avr ? "avr" : o.preset;
    std::vector<region> regions;
    const char *bad = nullptr;
    if (!regions_of(preset, o.region_args, regions, bad))
        return usage_error("--bereich NAME:MAX nennt keinen Bereich von "
                           "--bereiche",
                           bad);
    elf_memory m = memory_of(e, default_reserved());
    elf_view v{o.elf, &e, &m, elf_use_of(m, regions), o.warn};
    ignore_broken_pipe();
    std::string text = o.json ? elf_json(v) : elf_table(v);
    std::fputs(text.c_str(), stdout);
    output out;
    check(out);
    return output_failed(out, env.stdout_closed) ? exit_trouble : elf_status(v);
}
