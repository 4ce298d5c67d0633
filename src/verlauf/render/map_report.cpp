/*
 * Renders an image's memory map, and the comparison of two images, as tables for people or as JSON
 * for programs. The views come in already computed; the code here formats them, and its own
 * arithmetic is limited to gaps, remainders and sums over spans. Segments and changed ranges end
 * one past their last byte, so they are printed with end - 1, while regions and faults carry their
 * last address and are printed as they are. Lists of faults and ranges may hold fewer items than
 * were counted, which is why the full count is shown beside them.
 */
#include "verlauf/render/map_report.h"

#include <cinttypes>
#include <cstdio>

#include "verlauf/judge/compare.h"
#include "verlauf/render/escape.h"
#include "verlauf/render/json_text.h"
#include "verlauf/render/text.h"
#include "words/words.h"

namespace murvelin {

namespace {

std::string num(std::uint64_t v)
{
    return number_text(v);
}

std::string bytes_text(std::uint64_t n)
{
    std::string n_text = num(n);
    // Only 1 takes the singular; 0 takes the plural form.
    return n == 1 ? format<word::rep_byte>(n_text.c_str())
                  : format<word::rep_bytes>(n_text.c_str());
}

std::string record_place(const map_fault &f)
{
    return format<word::rep_record_place>(f.record, f.line);
}

std::string span_text(const map_fault &f)
{
    // A fault's end is its last address, so nothing is taken off here, unlike in span.
    return address_text(f.start) + "-" + address_text(f.end);
}

status region_state(const region_use &u, unsigned warn)
{
    return budget_state(u.bytes, u.r->max, warn);
}

// A share only of a budget, as the gate shows it: a region's span (the
// avr preset's flash is all 8 MiB of its address space) is none.
std::string share_text(const region_use &u)
{
    char decimal_point = text(word::decimal_point)[0];
    // Without a maximum there is no share to show, whatever the region holds.
    if (!u.r->max)
        return "-";
    char p[number_text_size];
    return std::string(p, put_share(p, u.bytes, u.budget, decimal_point)) +
           " %";
}

const char *kind_word(fault_kind k)
{
    // These words go into the JSON and are the same in every language of the run; the sentences
    // for people come from fault_text.
    switch (k) {
    case fault_kind::overlap:
        return "overlap";
    case fault_kind::checksum:
        return "checksum";
    case fault_kind::length:
        return "length";
    case fault_kind::type:
        return "type";
    case fault_kind::no_end:
        return "no_end";
    case fault_kind::after_end:
        return "after_end";
    case fault_kind::outside:
        return "outside";
    }
    return "";
}

// Where murvelin's total and the data bytes part: the length fields of
// the records that hold no data, and of those too broken to place.
std::string difference_text(const map_view &v)
{
    const image_map &m = *v.map;
    std::string s = format<word::rep_counts>(bytes_text(v.total).c_str());
    if (v.total == m.data_bytes)
        return s + std::string(text(word::rep_counts_same));
    if (v.total < m.data_bytes)
        return s + format<word::rep_counts_fewer>(
                       num(m.data_bytes - v.total).c_str());
    // What the known kinds do not explain belongs to the faulty records: of a total of 1034 with
    // 1000 data bytes, 12 address bytes and 4 start bytes, 18 are left.
    std::uint64_t rest =
        v.total - m.data_bytes - m.address_bytes - m.start_bytes;
    std::vector<std::string> parts;
    // A kind with no bytes is left out, so the list names only what adds to the difference.
    auto part = [&parts](std::uint64_t n, std::string (*what)(const char *)) {
        if (n != 0)
            parts.push_back(what(num(n).c_str()));
    };
    part(m.address_bytes, format<word::rep_of_address, const char *>);
    part(m.start_bytes, format<word::rep_of_start, const char *>);
    part(rest, format<word::rep_of_faulty, const char *>);
    s += format<word::rep_counts_more>(num(v.total - m.data_bytes).c_str());
    std::string_view last = text(word::rep_list_and);
    // The first part has nothing before it, the last one the word for "and", those between a
    // comma. The test for the first comes before the one for the last, so that a single part gets
    // neither.
    for (std::size_t i = 0; i < parts.size(); ++i)
        s += (i == 0                  ? std::string()
              : i + 1 == parts.size() ? std::string(last)
                                      : std::string(", ")) +
             parts[i];
    return s + "\n";
}

std::string segments_table(const image_map &m)
{
    std::string s(text(word::rep_map_head));
    char row[160];
    std::size_t i = 0;
    for (const map_segment &g : m.segments) {
        // The gap runs from the end of the segment before to the byte ahead of this one: after a
        // segment that ends at 0x100, one that starts at 0x180 leaves 0x100 to 0x17F, 128 bytes.
        // This needs the segments in ascending order.
        if (i != 0) {
            std::uint64_t gap_from = m.segments[i - 1].end;
            std::snprintf(row, sizeof row, "%-10s  %-10s  %-10s  %13s\n",
                          text(word::rep_gap).data(),
                          address_text(gap_from).c_str(),
                          address_text(g.start - 1).c_str(),
                          num(g.start - gap_from).c_str());
            s += row;
        }
        // The number shown counts from 1. Raising i here also makes i - 1 the index of the
        // previous segment in the next turn.
        std::string name = format<word::rep_segment>(num(++i).c_str());
        std::snprintf(row, sizeof row, "%-10s  %-10s  %-10s  %13s\n",
                      name.c_str(), address_text(g.start).c_str(),
                      address_text(g.end - 1).c_str(),
                      num(g.end - g.start).c_str());
        s += row;
    }
    return s;
}

std::string regions_table(const map_view &v)
{
    std::string head(text(word::rep_region));
    std::size_t w = head.size();
    // Only the names of regions that are printed set the width; the loop below skips the same
    // ones.
    for (const region_use &u : v.regions)
        if (worth_showing(u))
            w = u.r->name.size() > w ? u.r->name.size() : w;
    std::string s = "\n" + padded(head, w, false) +
                    std::string(text(word::rep_regions_head));
    for (const region_use &u : v.regions) {
        if (!worth_showing(u))
            continue;
        char row[200];
        // The c_str() pointers belong to temporaries that live until the end of this statement, so
        // the texts must be made within the call.
        std::snprintf(
            row, sizeof row, "  %-10s  %-10s  %13s  %11s  %8s  %s\n",
            address_text(u.r->start).c_str(), address_text(u.r->end).c_str(),
            num(u.bytes).c_str(), u.r->max ? num(*u.r->max).c_str() : "-",
            share_text(u).c_str(), status_text(region_state(u, v.warn)));
        // The name is joined outside the fixed buffer, so a long one is not cut off.
        s += padded(u.r->name, w, false) + row;
    }
    return s;
}

} // namespace

std::string address_text(std::uint64_t a)
{
    char buf[24];
    // At least eight digits, more where the address needs them: 0x100 becomes 0x00000100. The
    // longest, "0x" with sixteen digits, fits the buffer.
    std::snprintf(buf, sizeof buf, "0x%08" PRIX64, a);
    return buf;
}

std::string fault_text(const map_fault &f)
{
    std::string where = record_place(f);
    // This points into where, which must stay unchanged until the text is made.
    const char *at = where.c_str();
    switch (f.kind) {
    case fault_kind::overlap: {
        std::string run;
        // The run is named only where the overlap goes on past this record: with a record's range
        // of 0x100 to 0x10F and a run end of 0x13F, it is given as 0x100 to 0x13F.
        if (f.run_end > f.end)
            run = format<word::rep_overlap_run>(
                address_text(f.start).c_str(), address_text(f.run_end).c_str());
        return format<word::rep_overlap>(
            at, span_text(f).c_str(), num(f.first_record).c_str(),
            num(f.first_line).c_str(), run.c_str());
    }
    case fault_kind::checksum:
        return format<word::rep_checksum>(at);
    case fault_kind::length:
        // A length can be wrong in three ways, each with its own sentence; any detail other than
        // size or address gets the one about the length field.
        return f.detail == record_fault::size
                   ? format<word::rep_length_kind>(at)
               : f.detail == record_fault::address
                   ? format<word::rep_length_address>(at)
                   : format<word::rep_length_field>(at);
    case fault_kind::type:
        return format<word::rep_bad_type>(at);
    case fault_kind::no_end:
        return format<word::rep_no_end>(at);
    case fault_kind::after_end:
        // Records after the end are told in one fault with their count, not one by one; the place
        // is the one the fault carries.
        return f.count == 1
                   ? format<word::rep_after_end_one>(at)
                   : format<word::rep_after_end>(num(f.count).c_str(), at);
    case fault_kind::outside:
        return format<word::rep_outside>(at, span_text(f).c_str());
    }
    return where;
}

std::string map_table(const map_view &v)
{
    const image_map &m = *v.map;
    std::string s = format<word::rep_map_of>(clean_text(v.file).c_str());
    s += segments_table(m);
    // data_bytes counts a byte each time it is written, the segments hold each address once: 120
    // bytes written into segments of 100 leave 20 written again. The bounds take in the whole
    // 32-bit address space.
    std::uint64_t twice = m.data_bytes - bytes_within(m, 0, UINT32_MAX);
    std::string count = num(m.segments.size());
    std::string segments = m.segments.size() == 1
                               ? format<word::rep_segments_one>(count.c_str())
                               : format<word::rep_segments>(count.c_str());
    std::string data = num(m.data_bytes);
    std::string records = num(m.records);
    s += m.records == 1
             ? format<word::rep_data_bytes_one>(data.c_str(), records.c_str(),
                                                segments.c_str())
             : format<word::rep_data_bytes>(data.c_str(), records.c_str(),
                                            segments.c_str());
    if (twice != 0)
        s += format<word::rep_written_twice>(num(twice).c_str());
    s += "\n" + difference_text(v);
    if (m.start_address) {
        std::string before;
        // An earlier start address is worth a word only where the final one differs from it.
        if (m.first_start && *m.first_start != *m.start_address)
            before = format<word::rep_start_before>(
                address_text(*m.first_start).c_str());
        s += format<word::rep_start>(
            address_text(*m.start_address).c_str(),
            m.start_linear ? "(05, EIP)" : "(03, CS:IP)", before.c_str());
    }
    if (m.text_end) {
        std::string after;
        // Three cases: nothing is added where the count is unknown, 0 says that the text ends
        // there, and any other number tells how many bytes were left unread.
        if (m.after_text_end)
            after = *m.after_text_end == 0
                        ? std::string(text(word::rep_text_end_last))
                        : format<word::rep_text_end_unread>(
                              bytes_text(*m.after_text_end).c_str());
        s += format<word::rep_text_end>(num(m.text_end_line).c_str(),
                                        after.c_str());
    }
    if (!v.regions.empty())
        s += regions_table(v);
    // The total decides, not the length of the list, which may hold only some of the faults.
    if (m.faults_total == 0)
        return s + std::string(text(word::rep_no_faults));
    s += format<word::rep_faults>(num(m.faults_total).c_str());
    for (const map_fault &f : m.faults)
        s += "  " + fault_text(f) + "\n";
    if (m.faults_total > m.faults.size())
        s += format<word::rep_and_more>(
            num(m.faults_total - m.faults.size()).c_str());
    return s;
}

std::string map_json(const map_view &v)
{
    const image_map &m = *v.map;
    // The word null stands in the object's place where no end of the text was noted, so the key is
    // there either way.
    std::string text_end = "null";
    if (m.text_end)
        text_end = json_object()
                       .number("line", m.text_end_line)
                       .number("offset", *m.text_end)
                       .number("bytes_after", m.after_text_end)
                       .text();
    std::vector<std::string> segments;
    for (const map_segment &g : m.segments)
        segments.push_back(json_object()
                               .number("start", g.start)
                               .number("end", g.end - 1)
                               .number("bytes", g.end - g.start)
                               .text());
    std::vector<std::string> faults;
    for (const map_fault &f : m.faults) {
        json_object o;
        o.text("kind", kind_word(f.kind))
            .number("record", f.record)
            .number("line", f.line)
            .number("start",
                    f.has_range ? std::optional(f.start) : std::nullopt)
            .number("end", f.has_range ? std::optional(f.end) : std::nullopt);
        // An overlap names the record that wrote the addresses first too.
        if (f.kind == fault_kind::overlap)
            o.number("first_record", f.first_record)
                .number("first_line", f.first_line)
                .number("run_end", f.run_end);
        faults.push_back(o.text());
    }
    std::vector<std::string> regions;
    // Every region of the view is listed, also those that the table leaves out as not worth
    // showing.
    for (const region_use &u : v.regions)
        regions.push_back(
            json_object()
                .text("name", u.r->name)
                .number("start", u.r->start)
                .number("end", u.r->end)
                .number("bytes", u.bytes)
                .number("max", u.r->max)
                .text("status", status_word(region_state(u, v.warn)))
                .text());
    return json_object()
               .number("version", 1)
               .text("file", v.file)
               .number("records", m.records)
               .number("data_bytes", m.data_bytes)
               .number("total", v.total)
               .number("start_address", m.start_address)
               .number("first_start_address", m.first_start)
               .raw("text_end", text_end)
               .raw("segments", json_list(segments))
               .raw("faults", json_list(faults))
               .number("faults_total", m.faults_total)
               .raw("regions", json_list(regions))
               .text() +
           "\n";
}

namespace {

std::string span(const map_segment &s)
{
    // For a start of 0x100 and an end of 0x180 this gives 0x00000100-0x0000017F and 128 bytes.
    return address_text(s.start) + "-" + address_text(s.end - 1) + " (" +
           bytes_text(s.end - s.start) + ")";
}

std::string change_word(std::uint64_t before, std::uint64_t after)
{
    char d[number_text_size];
    return std::string(d, put_change(d, difference(before, after), true));
}

// "Gleich gross, 12 Bytes geaendert bei ...": what a reader asks first.
std::string diff_headline(const diff_view &v)
{
    const image_diff &d = *v.diff;
    std::uint64_t b = v.before->data_bytes;
    std::uint64_t a = v.after->data_bytes;
    std::string s;
    if (a == b)
        s = text(word::rep_same_size);
    else if ((a > b ? a - b : b - a) == 1)
        s = format<word::rep_byte>(change_word(b, a).c_str());
    else
        s = format<word::rep_bytes>(change_word(b, a).c_str());
    std::uint64_t changed = d.changed.bytes;
    // Nothing has changed only if all four lists are empty; equal sizes alone do not prove it, as
    // bytes may differ or have moved.
    if (changed == 0 && d.moved.count == 0 && d.added.count == 0 &&
        d.removed.count == 0)
        return s + std::string(text(word::rep_none_changed));
    // A single range is named by its addresses, several only by their number. The first case reads
    // shown[0], so a count of 1 requires that this range was kept. Added and removed ranges are
    // not told here but in the lists of diff_table.
    if (changed != 0)
        s += d.changed.count == 1
                 ? format<word::rep_changed_at>(
                       bytes_text(changed).c_str(),
                       address_text(d.changed.shown[0].start).c_str(),
                       address_text(d.changed.shown[0].end - 1).c_str())
                 : format<word::rep_changed_in>(bytes_text(changed).c_str(),
                                                num(d.changed.count).c_str());
    if (d.moved.count != 0)
        s += d.moved.count == 1
                 ? format<word::rep_moved_one>(num(d.moved.count).c_str())
                 : format<word::rep_moved>(num(d.moved.count).c_str());
    return s + "\n";
}

std::string moved_text(const moved_range &m)
{
    // Of the old place only the start is given, since the range keeps its length when it moves.
    return format<word::rep_moved_from>(span({m.start, m.end}).c_str(),
                                        address_text(m.from).c_str());
}

std::string span_text(const map_segment &r)
{
    // It has the name of the function for faults; where list_ranges is called, the type of the
    // list picks this one.
    return span(r);
}

// The ranges kept, then how many more there are (--vollstaendig: all).
template <class range>
void list_ranges(std::string &s, word what, const range_list<range> &l,
                 std::string (*text_of)(const range &))
{
    for (const range &r : l.shown)
        s += std::string(text(what)) + text_of(r) + "\n";
    // count covers all ranges and shown only those kept: 25 counted and 20 kept give a line for
    // the other 5.
    if (l.count > l.shown.size())
        s += format<word::rep_and_more>(num(l.count - l.shown.size()).c_str());
}

std::string range_json(const map_segment &r)
{
    return json_object()
        .number("start", r.start)
        .number("end", r.end - 1)
        .text();
}

std::string range_json(const moved_range &r)
{
    return json_object()
        .number("start", r.start)
        .number("end", r.end - 1)
        .number("from", r.from)
        .text();
}

// NAME: [...], NAME_count: N, NAME_bytes: B: the ranges kept and all.
template <class range>
void ranges_json(json_object &o, const char *name, const range_list<range> &l)
{
    std::vector<std::string> shown;
    for (const range &r : l.shown)
        shown.push_back(range_json(r));
    std::string n = name;
    // The count and the bytes are of all ranges, so they may exceed what the list adds up to.
    o.raw(name, json_list(shown))
        .number((n + "_count").c_str(), l.count)
        .number((n + "_bytes").c_str(), l.bytes);
}

} // namespace

std::string diff_table(const diff_view &v)
{
    const image_diff &d = *v.diff;
    std::string s =
        format<word::rep_map_against>(clean_text(v.file).c_str(),
                                      clean_text(v.against).c_str()) +
        diff_headline(v) + "\n";
    char row[200];
    std::snprintf(row, sizeof row, "%-26s  %13s  %13s  %10s\n", "",
                  text(word::rep_before).data(), text(word::rep_after).data(),
                  text(word::rep_change).data());
    s += row;
    // Writes a row with both sizes and their change. It uses the buffer of the heading again, and
    // each row is appended to s before the next one overwrites it.
    auto line = [&](const std::string &what, std::uint64_t b, std::uint64_t a) {
        std::snprintf(row, sizeof row, "%-26s  %13s  %13s  %10s\n",
                      what.c_str(), num(b).c_str(), num(a).c_str(),
                      change_word(b, a).c_str());
        s += row;
    };
    line(std::string(text(word::rep_data_row)), v.before->data_bytes,
         v.after->data_bytes);
    // The two lists are read by the same index, so they must hold the same regions in the same
    // order. A region is shown if either image makes it worth showing, so one that was emptied
    // still appears.
    for (std::size_t i = 0; i < v.regions_after.size(); ++i)
        if (worth_showing(v.regions_after[i]) ||
            worth_showing(v.regions_before[i]))
            line(format<word::rep_region_row>(
                     v.regions_after[i].r->name.c_str()),
                 v.regions_before[i].bytes, v.regions_after[i].bytes);
    // Each span that either image holds: the rows add up to both.
    std::size_t k = 0;
    for (const map_segment &g : joint_spans(*v.before, *v.after))
        line(format<word::rep_segment_row>(num(++k).c_str(),
                                           address_text(g.start).c_str()),
             bytes_within(*v.before, g.start, g.end - 1),
             bytes_within(*v.after, g.start, g.end - 1));
    s += "\n";
    list_ranges(s, word::rep_changed_list, d.changed, span_text);
    list_ranges(s, word::rep_moved_list, d.moved, moved_text);
    list_ranges(s, word::rep_added_list, d.added, span_text);
    list_ranges(s, word::rep_removed_list, d.removed, span_text);
    return s;
}

std::string diff_json(const diff_view &v)
{
    const image_diff &d = *v.diff;
    std::vector<std::string> regions;
    // All regions are written, without the table's choice; the pairing by index is the same.
    for (std::size_t i = 0; i < v.regions_after.size(); ++i)
        regions.push_back(json_object()
                              .text("name", v.regions_after[i].r->name)
                              .number("before", v.regions_before[i].bytes)
                              .number("after", v.regions_after[i].bytes)
                              .text());
    std::vector<std::string> segments;
    // The same joint spans as the table's rows, so both forms give the same figures for a segment.
    for (const map_segment &g : joint_spans(*v.before, *v.after))
        segments.push_back(
            json_object()
                .number("start", g.start)
                .number("end", g.end - 1)
                .number("before", bytes_within(*v.before, g.start, g.end - 1))
                .number("after", bytes_within(*v.after, g.start, g.end - 1))
                .text());
    json_object o;
    o.number("version", 1)
        .text("file", v.file)
        .text("against", v.against)
        .raw("data_bytes", json_object()
                               .number("before", v.before->data_bytes)
                               .number("after", v.after->data_bytes)
                               .text())
        .raw("regions", json_list(regions))
        .raw("segments", json_list(segments));
    ranges_json(o, "changed", d.changed);
    ranges_json(o, "moved", d.moved);
    ranges_json(o, "added", d.added);
    ranges_json(o, "removed", d.removed);
    return o.text() + "\n";
}

void write(std::FILE *out, const map_view &v, output_form form)
{
    // Any form other than JSON gets the table.
    std::string text = form == output_form::json ? map_json(v) : map_table(v);
    std::fputs(text.c_str(), out);
}

void write(std::FILE *out, const diff_view &v, output_form form)
{
    std::string text = form == output_form::json ? diff_json(v) : diff_table(v);
    std::fputs(text.c_str(), out);
}

} // namespace murvelin
