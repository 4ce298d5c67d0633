/*
 * Builds a list of named address regions from a preset and textual arguments, then measures an
 * image against it. Each argument is parsed and merged by name into the list the preset began; the
 * result gives the bytes used in each region and the stretches of the image that no region covers.
 * Region ends are inclusive, while an image's segments end one past their last byte, hence the
 * steps of one between them.
 */
#include "map/regions.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "util/numbers.h"
#include "words/words.h"

namespace murvelin {

namespace {

struct preset {
    const char *name;
    // preset_regions copies all six slots, so a preset with fewer rows would add default-made
    // regions.
    region regions[6];
};

// The MEMORY of binutils' AVR linker scripts (avr*.x): the load addresses
// at which avr-objcopy writes each section into a HEX file. Flash up to
// where the data section's address space begins.
const preset kPresets[] = {
    {"avr",
     {{"flash", 0x000000, 0x7FFFFF, std::nullopt, true},
      {"eeprom", 0x810000, 0x81FFFF, std::nullopt, true},
      {"fuses", 0x820000, 0x82FFFF, std::nullopt, true},
      {"lock", 0x830000, 0x83FFFF, std::nullopt, true},
      {"signatur", 0x840000, 0x84FFFF, std::nullopt, true},
      {"nutzersignatur", 0x850000, 0x85FFFF, std::nullopt, true}}},
};

// Refuses '=' and ':' among others, which read_region relies on to split its text.
bool good_name(const char *p, std::size_t n)
{
    if (n == 0 || n > 64)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = p[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

// Takes name=start-end, name=start-end:max or name:max, the last of which sets budget_only. what
// is set ahead of each check, so after a false return it describes the part that was refused.
bool read_region(const char *text, region &r, bool &budget_only,
                 const char *&what)
{
    const char *eq = std::strchr(text, '=');
    const char *colon = std::strchr(text, ':');
    budget_only = eq == nullptr;
    const char *name_end = eq != nullptr ? eq : colon;
    what = murvelin::text(word::rd_region_name).data();
    if (name_end == nullptr ||
        !good_name(text, static_cast<std::size_t>(name_end - text)))
        return false;
    r = region{};
    r.name.assign(text, name_end);
    if (colon != nullptr) {
        std::uint64_t max = 0;
        what = murvelin::text(word::rd_region_max).data();
        if (!read_size(colon + 1, max))
            return false;
        r.max = max;
    }
    if (budget_only)
        return true;
    // A colon ahead of the '=' would have been part of the name and refused with it, so here
    // span_end is never before span.
    const char *span = eq + 1;
    const char *span_end = colon != nullptr ? colon : span + std::strlen(span);
    const char *dash = std::find(span, span_end, '-');
    what = murvelin::text(word::rd_region_span).data();
    return dash != span_end &&
           read_address(span, static_cast<std::size_t>(dash - span), r.start) &&
           read_address(dash + 1, static_cast<std::size_t>(span_end - dash - 1),
                        r.end) &&
           r.start <= r.end;
}

// Hexadecimal needs 0x and at least one character after it; the rest is read as decimal. The
// 32-bit limit keeps end + 1 from wrapping in 64 bits.
bool read_address(const char *p, std::size_t n, std::uint64_t &out)
{
    bool hex = n > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    return (hex ? read_number(p + 2, n - 2, 16, out)
                : read_number(p, n, 10, out)) &&
           out <= 0xFFFFFFFF;
}

bool region_name_ok(const std::string &name)
{
    return good_name(name.data(), name.size());
}

bool preset_regions(const char *name, std::vector<region> &out)
{
    for (const preset &p : kPresets) {
        if (std::strcmp(p.name, name) != 0)
            continue;
        for (const region &r : p.regions)
            out.push_back(r);
        return true;
    }
    return false;
}

std::string preset_names()
{
    std::string s;
    for (const preset &p : kPresets)
        s += (s.empty() ? "" : ", ") + std::string(p.name);
    return s;
}

bool same_folded(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter: std::tolower is undefined for negative values other than EOF, which a
    // plain char may hold.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A full definition replaces the one of the same name in its place, max included; a budget alone
// changes only max and fails when no region has that name yet.
bool put_region(std::vector<region> &all, const region &r, bool budget_only)
{
    for (region &had : all) {
        if (had.name != r.name)
            continue;
        if (budget_only)
            had.max = r.max;
        else
            had = r;
        return true;
    }
    if (budget_only)
        return false;
    all.push_back(r);
    return true;
}

bool regions_of(const char *preset, const std::vector<const char *> &args,
                std::vector<region> &out, const char *&bad)
{
    out.clear();
    if (preset != nullptr)
        preset_regions(preset, out);
    // Order counts: a budget such as eeprom:512 must follow the preset or argument that defines
    // eeprom. On failure out keeps what was merged before the bad argument.
    for (const char *a : args) {
        region r;
        bool budget_only = false;
        const char *what = nullptr;
        if (!read_region(a, r, budget_only, what) ||
            !put_region(out, r, budget_only)) {
            bad = a;
            return false;
        }
    }
    return true;
}

// The results point into all, which must outlive them and not be resized meanwhile. Without a max
// the capacity is the whole span: 0x810000 to 0x81FFFF gives 65536 bytes.
std::vector<region_use> use_of(const image_map &m,
                               const std::vector<region> &all)
{
    std::vector<region_use> out;
    out.reserve(all.size());
    for (const region &r : all)
        out.push_back({&r, bytes_within(m, r.start, r.end),
                       r.max ? *r.max : r.end - r.start + 1});
    return out;
}

// Leaves out only a preset's region that holds no bytes and has no max.
bool worth_showing(const region_use &u)
{
    return !u.r->preset || u.bytes != 0 || u.r->max;
}

std::vector<map_segment> outside_of(const image_map &m,
                                    const std::vector<region> &all)
{
    std::vector<map_segment> out;
    for (const map_segment &s : m.segments) {
        // Walk the segment, stepping over each region that covers the
        // address reached, until none does.
        std::uint64_t at = s.start;
        while (at < s.end) {
            std::uint64_t next = at;
            for (const region &r : all)
                if (r.start <= at && at <= r.end)
                    next = std::max(next, r.end + 1);
            if (next > at) {
                at = next;
                continue;
            }
            // Nothing covers at, so the gap runs to the nearest region start or the segment's end.
            // With segment [0, 0x30) and region 0x10 to 0x1F, the gaps are 0 to 0xF and 0x20 to
            // 0x2F, ends inclusive as add_outside expects. Both branches raise at, so the walk
            // ends.
            std::uint64_t stop = s.end;
            for (const region &r : all)
                if (r.start > at)
                    stop = std::min(stop, r.start);
            out.push_back({at, stop - 1});
            at = stop;
        }
    }
    return out;
}

} // namespace murvelin
