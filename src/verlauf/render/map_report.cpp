#include "verlauf/render/map_report.h"

#include <cinttypes>
#include <cstdio>

#include "verlauf/judge/compare.h"
#include "verlauf/render/escape.h"
#include "verlauf/render/json_text.h"
#include "verlauf/render/text.h"

namespace murvelin {

namespace {

std::string num(std::uint64_t v)
{
    return number_text(v);
}

std::string bytes_text(std::uint64_t n)
{
    return num(n) + (n == 1 ? " Byte" : " Bytes");
}

const char *record_place(const map_fault &f, char *buf, std::size_t n)
{
    std::snprintf(buf, n, "Datensatz %" PRIu64 " (Zeile %" PRIu64 ")", f.record,
                  f.line);
    return buf;
}

std::string span_text(const map_fault &f)
{
    return address_text(f.start) + "-" + address_text(f.end);
}

status region_state(const region_use &u, unsigned warn)
{
    return budget_state(u.bytes, u.r->max, warn);
}

// A share only of a budget, as the gate shows it: a region's span (the
// avr preset's flash is all 8 MiB of its address space) is none.
std::string share_text(const region_use &u, char decimal_point)
{
    if (!u.r->max)
        return "-";
    char p[number_text_size];
    return std::string(p, put_share(p, u.bytes, u.budget, decimal_point)) +
           " %";
}

const char *kind_word(fault_kind k)
{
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
    std::string s = "murvelin zaehlt " + bytes_text(v.total);
    if (v.total == m.data_bytes)
        return s + ", so viele wie Datenbytes\n";
    if (v.total < m.data_bytes)
        return s + ", " + num(m.data_bytes - v.total) +
               " weniger als Datenbytes\n";
    std::uint64_t rest =
        v.total - m.data_bytes - m.address_bytes - m.start_bytes;
    std::vector<std::string> parts;
    auto part = [&parts](std::uint64_t n, const char *what) {
        if (n != 0)
            parts.push_back(std::string(what) + " (" + num(n) + ")");
    };
    part(m.address_bytes, "der Adresssaetze");
    part(m.start_bytes, "der Startadresse");
    part(rest, "fehlerhafter Datensaetze");
    s += ": " + num(v.total - m.data_bytes) + " mehr, aus den Laengenfeldern ";
    for (std::size_t i = 0; i < parts.size(); ++i)
        s += (i == 0 ? "" : i + 1 == parts.size() ? " und " : ", ") + parts[i];
    return s + "\n";
}

std::string segments_table(const image_map &m)
{
    std::string s = "Abschnitt   von         bis                Bytes\n";
    char row[160];
    std::size_t i = 0;
    for (const map_segment &g : m.segments) {
        if (i != 0) {
            std::uint64_t gap_from = m.segments[i - 1].end;
            std::snprintf(row, sizeof row, "%-10s  %-10s  %-10s  %13s\n",
                          "Luecke", address_text(gap_from).c_str(),
                          address_text(g.start - 1).c_str(),
                          num(g.start - gap_from).c_str());
            s += row;
        }
        std::string name = "Segment " + num(++i);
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
    std::size_t w = 7;
    for (const region_use &u : v.regions)
        if (worth_showing(u))
            w = u.r->name.size() > w ? u.r->name.size() : w;
    std::string s = "\n" + padded("Bereich", w, false) +
                    "  von         bis                Bytes          Max  "
                    "  Anteil  Status\n";
    for (const region_use &u : v.regions) {
        if (!worth_showing(u))
            continue;
        char row[200];
        std::snprintf(
            row, sizeof row, "  %-10s  %-10s  %13s  %11s  %8s  %s\n",
            address_text(u.r->start).c_str(), address_text(u.r->end).c_str(),
            num(u.bytes).c_str(), u.r->max ? num(*u.r->max).c_str() : "-",
            share_text(u, ',').c_str(), status_text(region_state(u, v.warn)));
        s += padded(u.r->name, w, false) + row;
    }
    return s;
}

} // namespace

std::string address_text(std::uint64_t a)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%08" PRIX64, a);
    return buf;
}

std::string fault_text(const map_fault &f)
{
    char at[80];
    std::string where = record_place(f, at, sizeof at);
    switch (f.kind) {
    case fault_kind::overlap:
        return where + ": schreibt " + span_text(f) + ", die schon Datensatz " +
               num(f.first_record) + " (Zeile " + num(f.first_line) +
               ") schreibt" +
               (f.run_end > f.end ? " (Ueberlappung " + address_text(f.start) +
                                        "-" + address_text(f.run_end) + ")"
                                  : "");
    case fault_kind::checksum:
        return where + ": Pruefsumme falsch";
    case fault_kind::length:
        return where + (f.detail == record_fault::size
                            ? ": Laenge passt nicht zur Datensatzart"
                        : f.detail == record_fault::address
                            ? ": Adressfeld eines 02-Satzes nicht 0000"
                            : ": passt nicht zu seinem Laengenfeld");
    case fault_kind::type:
        return where + ": keine Datensatzart von Intel-HEX";
    case fault_kind::no_end:
        return "kein Endsatz (01) bis " + where;
    case fault_kind::after_end:
        return f.count == 1 ? "1 Datensatz nach dem Endsatz: " + where
                            : num(f.count) +
                                  " Datensaetze nach dem Endsatz, ab " + where;
    case fault_kind::outside:
        return where + ": Daten ausserhalb aller Bereiche bei " + span_text(f);
    }
    return where;
}

std::string map_table(const map_view &v)
{
    const image_map &m = *v.map;
    std::string s = "Speicherkarte von " + clean_text(v.file) + "\n\n";
    s += segments_table(m);
    std::uint64_t twice = m.data_bytes - bytes_within(m, 0, UINT32_MAX);
    s += "\nDatenbytes:   " + num(m.data_bytes) + " in " + num(m.records) +
         " Datensaetzen, " + num(m.segments.size()) + " Segment" +
         (m.segments.size() == 1 ? "" : "e") +
         (twice != 0 ? ", " + num(twice) + " davon doppelt geschrieben" : "") +
         "\n";
    s += difference_text(v);
    if (m.start_address)
        s += "Startadresse: " + address_text(*m.start_address) +
             (m.start_linear ? " (05, EIP)" : " (03, CS:IP)") +
             (m.first_start && *m.first_start != *m.start_address
                  ? ", zuvor " + address_text(*m.first_start) +
                        " (zwei Startadressen)"
                  : "") +
             "\n";
    if (m.text_end)
        s +=
            "Textende:     0x1A in Zeile " + num(m.text_end_line) +
            (!m.after_text_end ? ""
             : *m.after_text_end == 0
                 ? " (das letzte Byte)"
                 : ", danach " + bytes_text(*m.after_text_end) + " ungelesen") +
            "\n";
    if (!v.regions.empty())
        s += regions_table(v);
    if (m.faults_total == 0)
        return s + "\nFehler: keine\n";
    s += "\nFehler (" + num(m.faults_total) + "):\n";
    for (const map_fault &f : m.faults)
        s += "  " + fault_text(f) + "\n";
    if (m.faults_total > m.faults.size())
        s += "  und " + num(m.faults_total - m.faults.size()) + " weitere\n";
    return s;
}

std::string map_json(const map_view &v)
{
    const image_map &m = *v.map;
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
    std::string s = a == b ? "Gleich gross" : change_word(b, a) + " Bytes";
    if (a != b && (a > b ? a - b : b - a) == 1)
        s.pop_back();
    std::uint64_t changed = d.changed.bytes;
    if (changed == 0 && d.moved.count == 0 && d.added.count == 0 &&
        d.removed.count == 0)
        return s + ", kein Byte geaendert\n";
    if (changed != 0)
        s += ", " + bytes_text(changed) + " geaendert" +
             (d.changed.count == 1
                  ? " bei " + address_text(d.changed.shown[0].start) + "-" +
                        address_text(d.changed.shown[0].end - 1)
                  : " in " + num(d.changed.count) + " Abschnitten");
    if (d.moved.count != 0)
        s += ", " + num(d.moved.count) + " Abschnitt" +
             (d.moved.count == 1 ? "" : "e") + " verschoben";
    return s + "\n";
}

std::string moved_text(const moved_range &m)
{
    return span({m.start, m.end}) + ", vorher ab " + address_text(m.from);
}

std::string span_text(const map_segment &r)
{
    return span(r);
}

// The ranges kept, then how many more there are (--vollstaendig: all).
template <class range>
void list_ranges(std::string &s, const char *what, const range_list<range> &l,
                 std::string (*text)(const range &))
{
    for (const range &r : l.shown)
        s += std::string(what) + text(r) + "\n";
    if (l.count > l.shown.size())
        s += std::string("  und ") + num(l.count - l.shown.size()) +
             " weitere\n";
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
    o.raw(name, json_list(shown))
        .number((n + "_count").c_str(), l.count)
        .number((n + "_bytes").c_str(), l.bytes);
}

} // namespace

std::string diff_table(const diff_view &v)
{
    const image_diff &d = *v.diff;
    std::string s = "Speicherkarte von " + clean_text(v.file) + " gegen " +
                    clean_text(v.against) + "\n\n" + diff_headline(v) + "\n";
    char row[200];
    std::snprintf(row, sizeof row, "%-26s  %13s  %13s  %10s\n", "", "vorher",
                  "nachher", "Aenderung");
    s += row;
    auto line = [&](const std::string &what, std::uint64_t b, std::uint64_t a) {
        std::snprintf(row, sizeof row, "%-26s  %13s  %13s  %10s\n",
                      what.c_str(), num(b).c_str(), num(a).c_str(),
                      change_word(b, a).c_str());
        s += row;
    };
    line("Datenbytes", v.before->data_bytes, v.after->data_bytes);
    for (std::size_t i = 0; i < v.regions_after.size(); ++i)
        if (worth_showing(v.regions_after[i]) ||
            worth_showing(v.regions_before[i]))
            line("Bereich " + v.regions_after[i].r->name,
                 v.regions_before[i].bytes, v.regions_after[i].bytes);
    // Each span that either image holds: the rows add up to both.
    std::size_t k = 0;
    for (const map_segment &g : joint_spans(*v.before, *v.after))
        line("Segment " + num(++k) + " ab " + address_text(g.start),
             bytes_within(*v.before, g.start, g.end - 1),
             bytes_within(*v.after, g.start, g.end - 1));
    s += "\n";
    list_ranges(s, "Geaendert:   ", d.changed, span_text);
    list_ranges(s, "Verschoben:  ", d.moved, moved_text);
    list_ranges(s, "Neu:         ", d.added, span_text);
    list_ranges(s, "Entfernt:    ", d.removed, span_text);
    return s;
}

std::string diff_json(const diff_view &v)
{
    const image_diff &d = *v.diff;
    std::vector<std::string> regions;
    for (std::size_t i = 0; i < v.regions_after.size(); ++i)
        regions.push_back(json_object()
                              .text("name", v.regions_after[i].r->name)
                              .number("before", v.regions_before[i].bytes)
                              .number("after", v.regions_after[i].bytes)
                              .text());
    std::vector<std::string> segments;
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
    std::string text = form == output_form::json ? map_json(v) : map_table(v);
    std::fputs(text.c_str(), out);
}

void write(std::FILE *out, const diff_view &v, output_form form)
{
    std::string text = form == output_form::json ? diff_json(v) : diff_table(v);
    std::fputs(text.c_str(), out);
}

} // namespace murvelin
