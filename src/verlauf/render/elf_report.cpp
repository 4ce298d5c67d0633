/*
 * Sums what an ELF file's sections take in each memory region and renders the result as a table or
 * as JSON. elf_use_of makes the list of uses from the placed sections and the regions; an elf_view
 * carries such a list to the two renderers and to elf_status. All three judge a region through
 * state_of, so the status printed and the exit status rest on the same sum and the same warning
 * limit. The totals of flash and RAM come from the elf_memory as given and are not added up from
 * the regions.
 */
#include "verlauf/render/elf_report.h"

#include <algorithm>

#include "verlauf/judge/compare.h"
#include "verlauf/render/escape.h"
#include "verlauf/render/json_text.h"
#include "verlauf/render/map_report.h"
#include "verlauf/render/text.h"
#include "verlauf/tell/message.h"
#include "words/words.h"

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
    // Both ends belong to the region: in one from 0x20000000 to 0x20004FFF, the address 0x20004FFF
    // is inside and 0x20005000 is not.
    return at >= r.start && at <= r.end;
}

status state_of(const elf_region_use &u, unsigned warn)
{
    // The reserve counts against the budget too: 700 bytes used and 400 reserved make 1100, over a
    // maximum of 1000.
    return budget_state(u.used + u.reserved, u.r->max, warn);
}

// A region is shown where it holds something or has a budget.
bool shown(const elf_region_use &u)
{
    // The last test shows a region that is no preset even when it is empty and has no budget.
    return u.used != 0 || u.reserved != 0 || u.r->max || !u.r->preset;
}

} // namespace

std::vector<elf_region_use> elf_use_of(const elf_memory &m,
                                       const std::vector<region> &all)
{
    std::vector<elf_region_use> out;
    for (const region &r : all) {
        // The entry keeps a pointer into all, so that list must outlive the result.
        elf_region_use u{&r};
        for (const placed_section &p : m.sections) {
            std::uint64_t n = p.section->size;
            // One condition joins both addresses, so a section counts once in a region that holds
            // both. With 100 bytes of .data run from RAM and loaded from flash, the two regions
            // get 100 each.
            bool here = within(r, p.section->address) ||
                        (p.load != p.section->address && within(r, p.load));
            if (!here)
                continue;
            (p.kind == section_kind::reserved ? u.reserved : u.used) += n;
        }
        // A region that holds nothing is kept with zeros: the result has one entry for each
        // region, in the order of all.
        out.push_back(u);
    }
    return out;
}

std::string elf_table(const elf_view &v)
{
    const elf_file &e = *v.e;
    std::string s = format<word::rep_elf_file>(
        clean_text(v.file).c_str(), e.is64 ? "ELF64" : "ELF32",
        e.big ? "big endian" : "little endian", num(e.machine).c_str());
    // Rows as long as their names: a name is no limit of the table.
    std::size_t w = 10;
    for (const placed_section &p : v.m->sections)
        w = std::max(w, clean_text(p.section->name).size());
    auto section_row = [w](const std::string &name, const std::string &at,
                           const std::string &load, const std::string &bytes,
                           const char *kind) {
        return padded(name, w, false) + "  " + padded(at, 10, false) + "  " +
               padded(load, 10, false) + "  " + padded(bytes, 10, true) + "  " +
               kind + "\n";
    };
    s += section_row(std::string(text(word::rep_section)),
                     std::string(text(word::rep_address)),
                     std::string(text(word::rep_loaded_at)),
                     std::string(text(word::rep_bytes_head)),
                     text(word::rep_kind).data());
    for (const placed_section &p : v.m->sections)
        s += section_row(clean_text(p.section->name),
                         address_text(p.section->address), address_text(p.load),
                         num(p.section->size), kind_word(p.kind));
    std::size_t rw = text(word::rep_region).size();
    // Regions left out of the table take no part in the width, or a name that is not printed could
    // widen the column.
    for (const elf_region_use &u : v.regions)
        if (shown(u))
            rw = std::max(rw, clean_text(u.r->name).size());
    auto region_row = [rw](const std::string &name, const std::string &used,
                           const std::string &reserved, const std::string &max,
                           const std::string &share, const char *state) {
        return padded(name, rw, false) + "  " + padded(used, 7, true) + "  " +
               padded(reserved, 10, true) + "  " + padded(max, 10, true) +
               "  " + padded(share, 8, true) + "  " + state + "\n";
    };
    bool any = false;
    for (const elf_region_use &u : v.regions) {
        if (!shown(u))
            continue;
        // The heading waits for the first region shown; with none, the table goes straight on to
        // the totals.
        if (!any)
            s += "\n" + region_row(std::string(text(word::rep_region)),
                                   std::string(text(word::rep_used)),
                                   std::string(text(word::rep_reserved)),
                                   std::string(text(word::rep_maximum)),
                                   std::string(text(word::rep_share)),
                                   text(word::rep_status).data());
        any = true;
        std::string share = "-";
        if (u.r->max) {
            char p[number_text_size];
            // put_share returns the end of what it wrote, and the string is built from that range,
            // so the buffer needs no terminating null.
            share = std::string(p, put_share(p, u.used + u.reserved, *u.r->max,
                                             text(word::decimal_point)[0])) +
                    " %";
        }
        s += region_row(clean_text(u.r->name), num(u.used), num(u.reserved),
                        u.r->max ? num(*u.r->max) : "-", share,
                        status_text(state_of(u, v.warn)));
    }
    s += format<word::rep_elf_totals>(num(v.m->flash).c_str(),
                                      num(v.m->ram).c_str(),
                                      num(v.m->reserved).c_str());
    return s;
}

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
    // The same regions as in the table. Their names go in uncleaned, since json_object escapes
    // them, and a region without a budget has null as its maximum.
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
    // One region over its budget is enough; any other status leaves the result at exit_ok.
    for (const elf_region_use &u : v.regions)
        if (state_of(u, v.warn) == status::over_max)
            return exit_over;
    return exit_ok;
}

void write(std::FILE *out, const elf_view &v, output_form form)
{
    std::string text = form == output_form::json ? elf_json(v) : elf_table(v);
    std::fputs(text.c_str(), out);
}

} // namespace murvelin
