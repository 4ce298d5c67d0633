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
#include "verlauf/cli/message.h"
#include "verlauf/cli/modes.h"
#include "verlauf/cli/output.h"
#include "verlauf/render/elf_report.h"

namespace murvelin {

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

// The file name opened to be read at positions, what it is ("ELF-Datei")
// in the messages; nullptr (told) for a FIFO or device, which would be
// waited on, or where it cannot be opened.
std::FILE *open_input(const char *what, const char *name)
{
    if (kind_of(name) == file_kind::other) {
        say("%s %s: keine regulaere Datei\n", what, name);
        return nullptr;
    }
    int err = 0;
    std::FILE *fp = open_to_read(name, "rb", err);
    if (fp == nullptr)
        say("%s %s: %s\n", what, name, cause_text(err));
    return fp;
}

// The file's headers; false (told) where it cannot be read or is no ELF
// file that this can judge.
bool read_file(const char *name, elf_file &e)
{
    std::FILE *fp = open_input("ELF-Datei", name);
    if (fp == nullptr)
        return false;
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

// A map file is a few MiB at most: one far larger is none.
constexpr std::int64_t max_map_size = std::int64_t{256} << 20;

// The linker's regions from the map file name; false (told) where it
// cannot be read or holds none.
bool read_map(const char *name, std::vector<memory_region> &out)
{
    std::FILE *fp = open_input("Map-Datei", name);
    if (fp == nullptr)
        return false;
    std::int64_t size = regular_size(fp);
    std::string text;
    bool ok = size >= 0 && size <= max_map_size;
    if (ok) {
        text.resize(static_cast<std::size_t>(size));
        ok = read_from(fp, 0, text.data(), text.size());
    }
    std::fclose(fp);
    std::string why = "nicht lesbar";
    if (ok && !read_memory_map(text, out, why))
        ok = false;
    if (!ok)
        say("Map-Datei %s: %s\n", name, why.c_str());
    return ok;
}

// The linker's regions as regions with their length as budget.
void add_map_regions(const std::vector<memory_region> &map,
                     std::vector<region> &regions)
{
    for (const memory_region &m : map) {
        region r;
        r.name = m.name;
        r.start = m.origin;
        r.end = m.origin + m.length - 1;
        r.max = m.length;
        r.preset = true; // shown where it holds something
        put_region(regions, r, false);
    }
}

} // namespace

int run_elf(options &o, const run_env &env)
{
    if (!o.operands.empty())
        return usage_error("--elf nimmt keine LOGDATEI", o.operands[0]);
    elf_file e;
    std::vector<memory_region> map;
    if (!read_file(o.elf, e) ||
        (o.linker_map != nullptr && !read_map(o.linker_map, map)))
        return exit_trouble;
    // An AVR file brings its regions by itself, the linker's map replaces
    // them.
    const char *preset =
        o.preset == nullptr && e.machine == em_avr && o.linker_map == nullptr
            ? "avr"
            : o.preset;
    std::vector<region> regions;
    add_map_regions(map, regions);
    const char *bad = nullptr;
    std::vector<region> named;
    if (!regions_of(preset, o.region_args, named, bad))
        return usage_error("--bereich NAME:MAX nennt keinen Bereich von "
                           "--bereiche",
                           bad);
    for (const region &r : named)
        put_region(regions, r, false);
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
    std::string text = o.form == output_form::json ? elf_json(v) : elf_table(v);
    std::fputs(text.c_str(), stdout);
    output out;
    check(out);
    return output_failed(out, env.stdout_closed) ? exit_trouble : elf_status(v);
}

} // namespace murvelin
