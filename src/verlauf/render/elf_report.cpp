/*
 * Turns the sections of an ELF file into a table, a JSON object and an exit status. elf_use_of
 * comes first and sums the sections by region; its result goes into an elf_view, which the other
 * three functions only read. They judge a region through state_of, by used and reserved together,
 * so the table, the JSON and the exit status agree. The view and its region uses hold pointers, so
 * the file, the memory and the list of regions must outlive them.
 */
#include "verlauf/render/elf_report.h"

#include <algorithm>
#include <cstdio>

#include "verlauf/cli/message.h"
#include "verlauf/judge/compare.h"
#include "verlauf/render/escape.h"
#include "verlauf/render/json_text.h"
#include "verlauf/render/map_report.h"
#include "verlauf/render/text.h"

namespace murvelin {

namespace {

std::string num(std::uint64_t v)
{
    return number_text(v);
}

// A section lies in the region where it begins: one that runs past its
// end is counted whole, and shows the region over its budget.
bool within(const region &r, std::uint64_t at)
{
    // Both ends belong to the region: one from 0x2000 to 0x20FF holds 256 bytes, and a section
    // beginning at 0x20FF is still in it.
    return at >= r.start && at <= r.end;
}

status state_of(const elf_region_use &u, unsigned warn)
{
    return budget_state(u.used + u.reserved, u.r->max, warn);
}

// A region is shown where it holds something or has a budget.
bool shown(const elf_region_use &u)
{
    // A preset region without content or budget is left out; one that is not preset is shown even
    // when empty.
    return u.used != 0 || u.reserved != 0 || u.r->max || !u.r->preset;
}

} // namespace

std::vector<elf_region_use> elf_use_of(const elf_memory &m,
                                       const std::vector<region> &all)
{
    std::vector<elf_region_use> out;
    for (const region &r : all) {
        // Keeps the address of the element in all, so that vector must not be changed or destroyed
        // while the result is in use.
        elf_region_use u{&r};
        for (const placed_section &p : m.sections) {
            std::uint64_t n = p.section->size;
            // One yes or no per region: a section with both its addresses in the same region
            // counts there once. With 256 bytes run in one region and loaded into another, each of
            // the two gets 256.
            bool here = within(r, p.section->address) ||
                        (p.load != p.section->address && within(r, p.load));
            if (!here)
                continue;
            (p.kind == section_kind::reserved ? u.reserved : u.used) += n;
        }
        // Regions that hold nothing are returned too; the reports leave them out through shown.
        out.push_back(u);
    }
    return out;
}

std::string elf_table(const elf_view &v)
{
    const elf_file &e = *v.e;
    std::string s = "ELF-Datei " + clean_text(v.file) + ": " +
                    (e.is64 ? "ELF64" : "ELF32") +
                    (e.big ? ", big endian" : ", little endian") +
                    ", Maschine " + num(e.machine) + "\n\n";
    // The width is taken from the cleaned names, as they are printed, since cleaning can make a
    // name longer: a single bad byte becomes three.
    std::size_t w = 10;
    for (const placed_section &p : v.m->sections)
        w = std::max(w, clean_text(p.section->name).size());
    char row[256];
    std::snprintf(row, sizeof row, "%-*s  %-10s  %-10s  %10s  %s\n",
                  static_cast<int>(w), "Abschnitt", "Adresse", "geladen ab",
                  "Bytes", "Art");
    s += row;
    for (const placed_section &p : v.m->sections) {
        std::snprintf(row, sizeof row, "%-*s  %-10s  %-10s  %10s  %s\n",
                      static_cast<int>(w), clean_text(p.section->name).c_str(),
                      address_text(p.section->address).c_str(),
                      address_text(p.load).c_str(),
                      num(p.section->size).c_str(), kind_word(p.kind));
        s += row;
    }
    // Starts at the length of "Bereich" and looks only at regions that are shown, so a hidden long
    // name does not widen the table.
    std::size_t rw = 7;
    for (const elf_region_use &u : v.regions)
        if (shown(u))
            rw = std::max(rw, u.r->name.size());
    bool any = false;
    for (const elf_region_use &u : v.regions) {
        if (!shown(u))
            continue;
        // The heading is written with the first shown region, so without one there is no empty
        // table.
        if (!any) {
            std::snprintf(row, sizeof row,
                          "\n%-*s  %7s  %10s  %10s  %8s  Status\n",
                          static_cast<int>(rw), "Bereich", "belegt",
                          "reserviert", "Maximum", "Anteil");
            s += row;
        }
        any = true;
        std::string share = "-";
        if (u.r->max) {
            char p[number_text_size];
            // The share covers the same sum that state_of judges: 3000 used and 1096 reserved are
            // 4096, half of a maximum of 8192, though the column for used shows 3000 alone.
            share = std::string(
                        p, put_share(p, u.used + u.reserved, *u.r->max, ',')) +
                    " %";
        }
        std::snprintf(row, sizeof row, "%-*s  %7s  %10s  %10s  %8s  %s\n",
                      static_cast<int>(rw), u.r->name.c_str(),
                      num(u.used).c_str(), num(u.reserved).c_str(),
                      u.r->max ? num(*u.r->max).c_str() : "-", share.c_str(),
                      status_text(state_of(u, v.warn)));
        s += row;
    }
    // These totals come from the memory summary and are not added up from the regions, where a
    // section can count twice.
    s += "\nFlash: " + num(v.m->flash) + " Bytes\n" +
         "RAM (statisch, ohne Stack und Heap): " + num(v.m->ram) +
         " Bytes\nFuer Stack und Heap reserviert: " + num(v.m->reserved) +
         " Bytes\n";
    return s;
}

// Sections and regions are first made into finished JSON objects, then put into the outer one as
// lists. The regions pass the same filter as in the table.
std::string elf_json(const elf_view &v)
{
    const elf_file &e = *v.e;
    std::vector<std::string> sections;
    for (const placed_section &p : v.m->sections)
        sections.push_back(json_object()
                               .text("name", p.section->name)
                               .number("address", p.section->address)
                               .number("load_address", p.load)
                               .number("size", p.section->size)
                               .text("kind", kind_word(p.kind))
                               .text());
    std::vector<std::string> regions;
    for (const elf_region_use &u : v.regions)
        if (shown(u))
            regions.push_back(
                json_object()
                    .text("name", u.r->name)
                    .number("start", u.r->start)
                    .number("end", u.r->end)
                    .number("used", u.used)
                    .number("reserved", u.reserved)
                    .number("max", u.r->max)
                    .text("status", status_word(state_of(u, v.warn)))
                    .text());
    return json_object()
               .number("version", 1)
               .text("file", v.file)
               .text("class", e.is64 ? "ELF64" : "ELF32")
               .text("endian", e.big ? "big" : "little")
               .number("machine", e.machine)
               .number("flash", v.m->flash)
               .number("ram", v.m->ram)
               .number("reserved", v.m->reserved)
               .raw("sections", json_list(sections))
               .raw("regions", json_list(regions))
               .text() +
           "\n";
}

int elf_status(const elf_view &v)
{
    // Hidden regions are not skipped here, but one with a budget is always shown, so no region
    // sets the status without appearing in the reports. A region that only reaches the warning
    // level leaves exit_ok.
    for (const elf_region_use &u : v.regions)
        if (state_of(u, v.warn) == status::over_max)
            return exit_over;
    return exit_ok;
}

} // namespace murvelin
