#include "verlauf/record/elf_build.h"

#include <cstdio>
#include <string>
#include <vector>

#include "count/hex_file.h"
#include "elf/elf_memory.h"
#include "platform/platform.h"
#include "verlauf/render/escape.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

bool read_from(void *arg, std::uint64_t at, void *to, std::size_t n)
{
    int err = 0;
    return read_all_at(static_cast<std::FILE *>(arg), to, n, at, err);
}

// The file name opened to be read at positions, what it is (an ELF file)
// in the messages; nullptr (told) for a FIFO or device, which would be
// waited on, or where it cannot be opened.
std::FILE *open_input(word what, const char *name)
{
    if (kind_of(name) == file_kind::other) {
        say<word::rec_what_cause>(text(what).data(), name,
                                  text(word::rec_not_regular).data());
        return nullptr;
    }
    int err = 0;
    std::FILE *fp = open_to_read(name, "rb", err);
    if (fp == nullptr)
        say<word::rec_what_cause>(text(what).data(), name, cause_text(err));
    return fp;
}

} // namespace

namespace {

// The headers of the open file, and with symbols its table of sized
// symbols too; false (told) where it is no ELF file this can judge.
bool read_open_elf(std::FILE *fp, const char *name, elf_file &e,
                   std::vector<elf_symbol> *symbols, bool &found)
{
    std::int64_t size = regular_size(fp);
    std::string why;
    elf_source src{static_cast<std::uint64_t>(size), read_from, fp};
    if (size < 0 || !read_elf(src, e, why)) {
        say<word::rec_elf_cause>(
            name, size < 0 ? text(word::rec_not_regular).data() : why.c_str());
        return false;
    }
    bool loaded = false;
    for (const elf_segment &g : e.segments)
        loaded = loaded || g.type == pt_load;
    if (!loaded) {
        say<word::rec_elf_not_linked>(name);
        return false;
    }
    if (symbols == nullptr)
        return true;
    if (!read_symbols(src, e, *symbols, found, why)) {
        say<word::rec_elf_cause>(name, why.c_str());
        return false;
    }
    return true;
}

} // namespace

bool read_small_file(std::FILE *fp, std::int64_t most, std::string &text)
{
    std::int64_t size = regular_size(fp);
    if (size < 0 || size > most)
        return false;
    text.resize(static_cast<std::size_t>(size));
    int err = 0;
    return read_all_at(fp, text.data(), text.size(), 0, err);
}

bool read_elf_file(const char *name, elf_file &e)
{
    std::FILE *fp = open_input(word::rec_elf_file, name);
    if (fp == nullptr)
        return false;
    bool found = false;
    bool ok = read_open_elf(fp, name, e, nullptr, found);
    std::fclose(fp);
    return ok;
}

bool quietly_read_elf_file(const char *name, elf_file &e)
{
    std::FILE *fp =
        kind_of(name) == file_kind::regular ? open_file(name, "rb") : nullptr;
    if (fp == nullptr)
        return false;
    std::int64_t size = regular_size(fp);
    std::string why;
    elf_source src{static_cast<std::uint64_t>(size), read_from, fp};
    bool read = size >= 0 && read_elf(src, e, why);
    std::fclose(fp);
    return read;
}

bool read_elf_and_symbols(const char *name, elf_file &e, symbol_list &out,
                          bool &found, std::uint64_t top)
{
    std::FILE *fp = open_input(word::rec_elf_file, name);
    if (fp == nullptr)
        return false;
    std::vector<elf_symbol> table;
    bool ok = read_open_elf(fp, name, e, &table, found);
    std::fclose(fp);
    if (ok)
        out = list_symbols(e, std::move(table), top);
    return ok;
}

bool read_elf_symbols(const char *name, elf_file &e, symbol_list &out,
                      std::uint64_t top)
{
    bool found = false;
    if (!read_elf_and_symbols(name, e, out, found, top))
        return false;
    if (!found)
        say<word::rec_elf_stripped>(name);
    return found;
}

bool read_elf_rows(const char *name, elf_file &e, symbol_rows &out)
{
    std::FILE *fp = open_input(word::rec_elf_file, name);
    if (fp == nullptr)
        return false;
    std::vector<elf_symbol> table;
    bool found = false;
    bool ok = read_open_elf(fp, name, e, &table, found);
    std::fclose(fp);
    if (ok && !found)
        say<word::rec_elf_stripped>(name);
    if (ok && found)
        out = symbol_rows_of(e, std::move(table));
    return ok && found;
}

namespace {

// A reader of the ELF file's debug sections run over the file name,
// which e read: false where it cannot be opened or read (told).
template <typename T>
bool read_debug(const char *name, const elf_file &e, T &out,
                bool (*read)(const elf_source &, const elf_file &, T &,
                             std::string &))
{
    std::FILE *fp = open_input(word::rec_elf_file, name);
    if (fp == nullptr)
        return false;
    std::int64_t size = regular_size(fp);
    std::string why;
    elf_source src{static_cast<std::uint64_t>(size), read_from, fp};
    bool ok = size >= 0 && read(src, e, out, why);
    if (!ok)
        say<word::rec_elf_cause>(
            name, size < 0 ? text(word::rec_not_regular).data() : why.c_str());
    std::fclose(fp);
    return ok;
}

} // namespace

bool read_elf_lines(const char *name, const elf_file &e, elf_lines &out)
{
    return read_debug(name, e, out, read_lines);
}

bool read_elf_units(const char *name, const elf_file &e, elf_units &out)
{
    return read_debug(name, e, out, read_units);
}

namespace {

// The image's bytes in [at, at + n), where it holds all of them.
bool image_bytes(const image_map &m, const std::vector<segment_bytes> &bytes,
                 std::uint64_t at, std::uint64_t n, std::string &out)
{
    for (std::size_t i = 0; i < m.segments.size(); ++i) {
        const map_segment &g = m.segments[i];
        if (at >= g.start && at - g.start <= g.end - g.start &&
            n <= g.end - at) {
            const auto *p = bytes[i].data() + (at - g.start);
            out.assign(reinterpret_cast<const char *>(p),
                       static_cast<std::size_t>(n));
            return true;
        }
    }
    return false;
}

// Whether the image holds any byte of [at, at + n).
bool image_touches(const image_map &m, std::uint64_t at, std::uint64_t n)
{
    for (const map_segment &g : m.segments)
        if (g.start - at < n ||
            (at >= g.start && at - g.start < g.end - g.start))
            return true;
    return false;
}

// The image of the HEX file: its map and its bytes; false (told).
bool read_image(const char *hex, image_map &m,
                std::vector<segment_bytes> &bytes)
{
    int err = 0;
    std::FILE *fp = open_hex_file(hex, err);
    if (fp == nullptr) {
        say<word::rec_hex_cause>(hex, cause_text(err));
        return false;
    }
    bool ok = map_image(fp, m, err) && load_image(fp, m, bytes, err);
    std::fclose(fp);
    if (!ok)
        say<word::rec_hex_read_error>(hex, cause_text(err));
    return ok;
}

} // namespace

bool one_build(const char *hex, const char *elf)
{
    std::FILE *fp = open_input(word::rec_elf_file, elf);
    if (fp == nullptr)
        return false;
    elf_file e;
    bool found = false;
    image_map m;
    std::vector<segment_bytes> bytes;
    if (!read_open_elf(fp, elf, e, nullptr, found) ||
        !read_image(hex, m, bytes)) {
        std::fclose(fp);
        return false;
    }
    elf_memory mem = memory_of(e, default_reserved());
    std::string why;
    std::string missing; // run in RAM, their initial values not in the image
    std::uint64_t in_sections = 0;
    for (const placed_section &p : mem.sections) {
        if (p.kind != section_kind::flash && p.kind != section_kind::flash_ram)
            continue;
        const elf_section &s = *p.section;
        std::string theirs;
        std::string ours(static_cast<std::size_t>(s.size), '\0');
        if (!read_from(fp, s.offset, ours.data(), ours.size())) {
            why = format<word::rec_section_unreadable>(s.name.c_str());
            break;
        }
        if (!image_bytes(m, bytes, p.load, s.size, theirs)) {
            // Initial values left out whole (objcopy -j .text) are no
            // sign of another build, but the image is no whole program.
            if (p.kind == section_kind::flash_ram &&
                !image_touches(m, p.load, s.size)) {
                missing += (missing.empty() ? "" : ", ") + s.name;
                continue;
            }
            why = format<word::rec_section_outside>(s.name.c_str());
            break;
        }
        if (theirs != ours) {
            why = format<word::rec_section_differs>(s.name.c_str());
            break;
        }
        in_sections += s.size;
    }
    std::fclose(fp);
    if (!why.empty()) {
        say<word::rec_hex_elf_apart>(hex, elf, why.c_str());
        return false;
    }
    if (!missing.empty()) {
        say<word::rec_initial_values>(hex, clean_text(missing).c_str());
        return false;
    }
    if (m.data_bytes > in_sections)
        say<word::rec_hex_outside>(
            hex, static_cast<unsigned long long>(m.data_bytes - in_sections),
            elf);
    return true;
}

namespace {

// A map file read in blocks of this, as far as what is asked of it.
constexpr std::size_t map_block = std::size_t{256} << 10;

// A map file open to be read front to back.
struct map_file {
    std::FILE *fp = nullptr;
    std::uint64_t at = 0;
    std::vector<char> block;
    bool failed = false;
};

// The map file name opened; false where it is no regular file or cannot
// be opened (told unless quiet).
bool open_map(const char *name, map_file &f, bool quiet)
{
    if (quiet)
        f.fp = kind_of(name) == file_kind::regular ? open_file(name, "rb")
                                                   : nullptr;
    else
        f.fp = open_input(word::rec_map_file, name);
    if (f.fp == nullptr)
        return false;
    f.failed = regular_size(f.fp) < 0;
    f.block.resize(map_block);
    return true;
}

// The blocks of f given to r until r wants no more (or, with
// until_regions, has its regions) or the file ends; false where a read
// fails.
bool feed_map(map_file &f, map_reader &r, bool until_regions)
{
    while (!f.failed && !(until_regions && r.regions_read())) {
        long long got = read_at(f.fp, f.block.data(), f.block.size(), f.at);
        f.failed = got < 0;
        if (got <= 0 ||
            !r.take({f.block.data(), static_cast<std::size_t>(got)})) {
            r.finish();
            break;
        }
        f.at += static_cast<std::uint64_t>(got);
    }
    return !f.failed;
}

// The regions of the map file f (named name) into out; false (told)
// where it cannot be read or holds none.
bool map_regions(const char *name, map_file &f, map_reader &r,
                 std::vector<memory_region> &out)
{
    if (!feed_map(f, r, true)) {
        say<word::rec_map_unreadable>(name);
        return false;
    }
    if (r.regions_ok) {
        out = r.regions;
        return true;
    }
    say<word::rec_map_cause>(name, r.why.c_str());
    return false;
}

// The regions of the map file name: false where it cannot be read or
// holds none (told unless quiet).
bool regions_of_map(const char *name, std::vector<memory_region> &out,
                    bool quiet)
{
    map_file f;
    if (!open_map(name, f, quiet))
        return false;
    map_reader r(false);
    bool ok = quiet ? feed_map(f, r, true) && r.regions_ok
                    : map_regions(name, f, r, out);
    if (quiet && ok)
        out = std::move(r.regions);
    std::fclose(f.fp);
    return ok;
}

} // namespace

bool map_of_elf(const char *map, const char *elf,
                std::vector<memory_region> &regions, bool name_unplaced)
{
    map_file f;
    if (!open_map(map, f, false))
        return false;
    // The regions first, then the ELF file, told in that order; the
    // listing after them, read until it can no longer contradict.
    map_reader r(true);
    elf_file e;
    if (!map_regions(map, f, r, regions) || !read_elf_file(elf, e)) {
        std::fclose(f.fp);
        return false;
    }
    elf_memory m = memory_of(e, default_reserved());
    r.check_against(m);
    bool read = feed_map(f, r, false);
    std::fclose(f.fp);
    if (!read) {
        say<word::rec_map_unreadable>(map);
        return false;
    }
    // A table of regions alone (no listing of sections) has nothing to
    // contradict.
    if (r.listed) {
        std::string why = map_contradiction(r.sections, r.format, e, m);
        if (!why.empty()) {
            say<word::rec_elf_map_apart>(elf, map, clean_text(why).c_str());
            return false;
        }
    }
    if (!name_unplaced)
        return true;
    for (const unplaced_section &u : unplaced_sections(m, regions)) {
        std::string name = clean_text(u.name);
        auto at = static_cast<unsigned long long>(u.address);
        auto size = static_cast<unsigned long long>(u.size);
        if (u.load)
            say<word::rec_unplaced_loaded>(elf, name.c_str(), at, size, map);
        else
            say<word::rec_unplaced_at>(elf, name.c_str(), at, size, map);
    }
    return true;
}

bool read_linker_map(const char *name, std::vector<memory_region> &out)
{
    return regions_of_map(name, out, false);
}

bool quietly_read_linker_map(const char *name, std::vector<memory_region> &out)
{
    return regions_of_map(name, out, true);
}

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

} // namespace murvelin
