#include "verlauf/render/page.h"

#include "verlauf/judge/trend.h"
#include "verlauf/render/compare_prints.h"
#include "verlauf/render/compare_report.h"
#include "verlauf/render/escape.h"
#include "verlauf/render/text.h"

namespace murvelin {

namespace {

const char style[] =
    "body{font-family:system-ui,sans-serif;margin:0 auto;max-width:1200px;"
    "padding:16px;color:#222;background:#fff}"
    "h1{font-size:1.5em;margin:.2em 0}h2{font-size:1.2em;margin:1.5em 0 .4em;"
    "border-bottom:1px solid #ccc}"
    ".scroll{overflow-x:auto}table{border-collapse:collapse;margin:.4em 0}"
    "th,td{padding:4px 8px;border-bottom:1px solid #e4e4e4;text-align:right;"
    "white-space:nowrap}th:first-child,td:first-child{text-align:left}"
    "td.text,th.text{text-align:left;white-space:normal}"
    "td.trend{min-width:18em}"
    "tr.region td:first-child{padding-left:24px}"
    "th button{font:inherit;font-weight:bold;background:none;border:0;"
    "padding:0;cursor:pointer;color:inherit}th button::after{content:' \\2195';"
    "color:#999}"
    ".bar{display:inline-block;width:80px;height:10px;background:#eee;"
    "border:1px solid #bbb;vertical-align:middle;margin-right:6px}"
    ".bar span{display:block;height:100%}"
    ".s-over_max,.s-growth_exceeded,.s-image_fault{color:#c0392b;"
    "font-weight:bold}"
    ".s-warning{color:#b9770e;font-weight:bold}.s-ok{color:#1e8449}"
    ".s-new{color:#1f5fa8}.s-removed{color:#777}"
    ".f-over_max,.f-growth_exceeded,.f-image_fault{background:#c0392b}"
    ".f-warning{background:#d68910}.f-ok,.f-new{background:#27ae60}"
    ".f-removed{background:#999}"
    "svg{max-width:100%;height:auto}"
    ".creep{color:#b9770e}.note{color:#555}"
    ".chart{overflow-x:auto}.path{overflow-wrap:anywhere}"
    // A phone: each target a block of labelled lines, its status among them
    // without scrolling sideways; the chart wide enough to read its labels.
    "@media (max-width:640px){#ziele,#ziele tbody,#ziele tr,#ziele td"
    "{display:block}#ziele thead th:not(:has(button)){display:none}"
    "#ziele thead tr{display:flex;flex-wrap:wrap}#ziele thead th{border:0}"
    "#ziele tr{border-bottom:1px solid #ccc;padding:4px 0}"
    "#ziele td{border:0;text-align:left;white-space:normal;padding:1px 8px}"
    "#ziele td[data-label]::before{content:attr(data-label) ': ';color:#555}"
    "#ziele td:first-child{font-weight:bold}td.trend{min-width:0}"
    ".chart svg{width:720px;max-width:none}}"
    "@media print{th button::after{content:''}.scroll{overflow:visible}"
    "section{break-inside:avoid}body{max-width:none}}";

// Sorting by a column's data, for whoever has script; without it the
// table stands in the target file's order.
const char script[] =
    "document.querySelectorAll('#ziele th button').forEach(function(b){"
    "b.addEventListener('click',function(){var k=b.getAttribute('data-key'),"
    "tb=document.querySelector('#ziele tbody'),rows=Array.prototype.slice."
    "call(tb.rows),up=b.getAttribute('data-dir')!=='up';"
    "b.setAttribute('data-dir',up?'up':'down');rows.sort(function(x,y){"
    "var a=x.getAttribute('data-'+k),c=y.getAttribute('data-'+k);"
    "if(k!=='name'){a=parseFloat(a);c=parseFloat(c);}"
    "return(a<c?-1:a>c?1:0)*(up?1:-1);});"
    "rows.forEach(function(r){tb.appendChild(r);});});});";

// The policy lets only this script run: its SHA-256 in base64 (the page
// test takes it again from the page).
const char script_hash[] = "14d6+JbWridxjQNoQyhX6tcUpCk8NsqHYU45wyr+G1c=";

// Escapes last, so that markup characters left by the cleaning are covered. The result also stands
// in quoted attributes such as data-name.
std::string html(const std::string &s)
{
    return xml_escaped(clean_text(s));
}

std::string num(std::uint64_t v)
{
    return number_text(v);
}

// A text of the table, as the page holds it.
std::string said(word k)
{
    return std::string(text(k));
}

// A cell's label, which a phone shows before its value.
std::string label(word k)
{
    return " data-label=\"" + said(k) + "\"";
}

// The target as its row compares it: against the base where there is
// one, else against the build before.
target compared(const page_target &p, bool with_base)
{
    // Works on a copy, so the page's own target keeps its before; section shows that one against
    // the base.
    target t = p.t;
    if (!with_base)
        t.before = p.previous;
    return t;
}

// The change as the table sorts by it: "-4", "12", "0" without one.
std::string change_key(const target &t)
{
    // The key must be a number for the script's parseFloat; a target without both sizes sorts as
    // unchanged.
    if (!t.before || !t.after)
        return "0";
    char d[number_text_size];
    return std::string(d,
                       put_change(d, difference(*t.before, *t.after), false));
}

std::string share_cell(const target &t)
{
    if (!t.max || !t.after)
        return "-";
    char p[number_text_size];
    // A region's reserve fills its budget with its use.
    std::string share(
        p, put_share(p, budgeted(t), *t.max, text(word::decimal_point)[0]));
    double width =
        static_cast<double>(budgeted(t)) / static_cast<double>(*t.max);
    width = width > 1 ? 100 : width * 100;
    char w[32];
    std::snprintf(w, sizeof w, "%.1f", width);
    return "<span class=\"bar\" aria-hidden=\"true\"><span class=\"f-" +
           std::string(status_word(t.state)) + "\" style=\"width:" + w +
           "%\"></span></span>" + share + " %";
}

std::string share_key(const target &t)
{
    if (!t.max || !t.after)
        return "-1";
    char p[number_text_size];
    return std::string(p, put_share(p, budgeted(t), *t.max, '.'));
}

std::string status_cell(const target &t)
{
    return "<span class=\"s-" + std::string(status_word(t.state)) + "\">" +
           html(status_for_people(t)) + "</span>";
}

// The growth its commits accepted and why, as the comparison's table
// names it: a short line below the status; "" where none was.
std::string accepted_text(const target &t)
{
    if (t.accepted == 0 || !t.before || !t.after || *t.after <= *t.before)
        return "";
    return "<br><small class=\"note\">" +
           html(format<word::page_accepted>(byte_count(t.accepted).c_str(),
                                            t.accepted_why.c_str())) +
           "</small>";
}

// Whether name is that of a region of target ("app.boot" of "app"):
// compared in place, as every pair of targets is.
bool region_name_of(const std::string &name, const std::string &target)
{
    return name.size() > target.size() && name[target.size()] == '.' &&
           name.compare(0, target.size(), target) == 0;
}

// The target whose region g is ("app" of "app.boot"), where the page has
// it: its index, or the count of targets.
std::size_t parent_of(const page_data &p, const page_target &g)
{
    for (std::size_t i = 0; i < p.targets.size(); ++i)
        if (&p.targets[i] != &g &&
            region_name_of(g.t.name, p.targets[i].t.name))
            return i;
    return p.targets.size();
}

bool is_region(const page_data &p, const page_target &g)
{
    return parent_of(p, g) != p.targets.size();
}

std::string anchor(std::size_t i)
{
    // Counts from 1 by place in p.targets; links and section ids meet only if both use the same
    // index.
    return "ziel-" + std::to_string(i + 1);
}

std::string summary_row(const page_data &p, std::size_t i)
{
    const page_target &g = p.targets[i];
    const target &t = g.t;
    bool with_base = !p.base.empty();
    std::string cls = is_region(p, g) ? " class=\"region\"" : "";
    return "<tr" + cls + " data-name=\"" + html(t.name) + "\" data-share=\"" +
           share_key(t) + "\" data-change=\"" +
           change_key(compared(g, with_base)) + "\"><td><a href=\"#" +
           anchor(i) + "\">" + html(shown_target(t.name)) + "</a></td><td" +
           label(word::page_col_now) + ">" + or_dash(t.after) + "</td><td" +
           label(word::page_col_max) + ">" +
           (t.max ? exact_size(*t.max) : std::string("-")) + "</td><td" +
           label(word::page_col_share) + ">" + share_cell(t) + "</td><td" +
           label(word::page_col_free) + ">" + free_bytes(t) + "</td><td" +
           label(word::page_col_change) + ">" +
           change_for_people(compared(g, with_base)) +
           "</td><td class=\"text\"" + label(word::page_col_status) + ">" +
           status_cell(t) + accepted_text(t) + "</td><td class=\"text trend\"" +
           label(word::page_col_trend) + ">" + html(trend_text(t.heading)) +
           "</td></tr>\n";
}

std::string overview(const page_data &p)
{
    std::string s =
        "<div class=\"scroll\"><table id=\"ziele\"><thead><tr>"
        "<th><button type=\"button\" data-key=\"name\">" +
        said(word::page_col_target) + "</button></th><th>" +
        said(word::page_col_now) + "</th><th>" + said(word::page_col_max) +
        "</th><th><button type=\"button\" data-key=\"share\">" +
        said(word::page_col_share) + "</button></th><th>" +
        said(word::page_col_free) +
        "</th><th><button type=\"button\" data-key=\"change\">" +
        said(word::page_col_change) + "</button></th><th class=\"text\">" +
        said(word::page_col_status) + "</th><th class=\"text\">" +
        said(word::page_col_trend) + "</th></tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < p.targets.size(); ++i)
        s += summary_row(p, i);
    return s + "</tbody></table></div>\n";
}

std::string rows_table(const page_target &g)
{
    bool commits = !g.rows.empty() && !g.rows.back().commit.empty();
    std::string s =
        "<div class=\"scroll\"><table class=\"rows\"><thead><tr><th>" +
        said(word::page_col_date) + "</th>" +
        (commits ? "<th>" + said(word::page_col_commit) + "</th>" : "") +
        "<th>" + said(word::page_col_bytes) + "</th><th>" +
        said(word::page_col_change) + "</th></tr></thead><tbody>\n";
    for (const page_row &r : g.rows)
        s += "<tr><td>" + html(r.date) + "</td>" +
             (commits ? "<td>" + html(r.commit) + "</td>" : "") + "<td>" +
             num(r.bytes) + "</td><td>" + (r.change.empty() ? "-" : r.change) +
             (r.accepted.empty() ? ""
                                 : " <small>" + html(r.accepted) + "</small>") +
             "</td></tr>\n";
    return s + "</tbody></table></div>\n";
}

// Whether r is a region of target g ("app.boot" of "app").
bool in_target(const page_target &r, const page_target &g)
{
    return &r != &g && region_name_of(r.t.name, g.t.name);
}

std::string region_table(const page_data &p, const page_target &g)
{
    std::string s;
    for (const page_target &r : p.targets)
        if (in_target(r, g))
            s += "<tr><td>" + html(shown_target(r.t.name)) + "</td><td>" +
                 or_dash(r.t.after) + "</td><td>" +
                 (r.t.max ? exact_size(*r.t.max) : std::string("-")) +
                 "</td><td>" + share_cell(r.t) + "</td><td class=\"text\">" +
                 status_cell(r.t) + "</td></tr>\n";
    if (s.empty())
        return "";
    return "<h3>" + said(word::page_regions) +
           "</h3><div class=\"scroll\"><table class=\"regions\"><thead><tr>"
           "<th>" +
           said(word::page_col_region) + "</th><th>" +
           said(word::page_col_now) + "</th><th>" + said(word::page_col_max) +
           "</th><th>" + said(word::page_col_share) +
           "</th><th class=\"text\">" + said(word::page_col_status) +
           "</th></tr></thead><tbody>\n" + s + "</tbody></table></div>\n";
}

// The chart inline, appended to s: without the XML declaration, which
// HTML has not. Appended in place: the charts are most of the page.
void add_chart(std::string &s, const std::string &svg)
{
    std::size_t at = svg.find("<svg ");
    if (at != std::string::npos)
        s.append(svg, at, std::string::npos);
}

// Each region's chart below the regions' table, in the table's order: the
// overview's row of a region leads to it.
void add_region_charts(std::string &s, const page_data &p, const page_target &g)
{
    for (std::size_t i = 0; i < p.targets.size(); ++i)
        if (in_target(p.targets[i], g)) {
            s += "<div class=\"chart\" id=\"" + anchor(i) + "\">";
            add_chart(s, p.targets[i].chart);
            s += "</div>\n";
            if (!p.targets[i].stack_path.empty())
                s += "<p class=\"path\">" + html(p.targets[i].stack_path) +
                     "</p>\n";
        }
}

const char *memory_of(const symbol_row &y)
{
    return y.ram ? "RAM" : "Flash";
}

// The largest symbols, and what changed against the base's, where the
// build kept its symbols.
std::string symbol_tables(const page_target &g)
{
    std::string s;
    if (!g.largest_symbols.empty()) {
        s += "<h3>" + said(word::page_largest_symbols) +
             "</h3><div class=\"scroll\"><table class=\"symbols\"><thead>"
             "<tr><th>" +
             said(word::page_col_symbol) + "</th><th class=\"text\">" +
             said(word::page_col_memory) + "</th><th>" +
             said(word::page_col_bytes) + "</th></tr></thead><tbody>\n";
        for (const symbol_row &y : g.largest_symbols)
            s += "<tr><td class=\"text\">" + html(y.name) +
                 "</td><td class=\"text\">" + memory_of(y) + "</td><td>" +
                 or_dash(y.after) + "</td></tr>\n";
        s += "</tbody></table></div>\n";
    }
    const target_symbols &c = g.symbol_changes;
    if (!c.missing.empty())
        return s + "<p>" +
               format<word::page_symbols_missing>(html(c.missing).c_str()) +
               "</p>\n";
    if (c.summary.empty())
        return s;
    s += "<h3>" + said(word::page_what_changed) + "</h3>\n<p>" +
         html(c.summary) + "<br>" +
         html(memory_split_text(c.net_flash, c.net_ram)) + "</p>\n";
    if (c.largest.empty())
        return s;
    s += "<div class=\"scroll\"><table class=\"symbols\"><thead><tr><th>" +
         said(word::page_col_symbol) + "</th><th class=\"text\">" +
         said(word::page_col_memory) + "</th><th>" +
         said(word::page_col_before) + "</th><th>" +
         said(word::page_col_after) + "</th><th>" +
         said(word::page_col_change) + "</th></tr></thead><tbody>\n";
    for (const symbol_row &y : c.largest) {
        s += "<tr><td class=\"text\">" + html(y.name) +
             "</td><td class=\"text\">" + memory_of(y) + "</td><td>" +
             or_dash(y.before) + "</td><td>" + or_dash(y.after) + "</td><td>" +
             symbol_change_text(y, true) + "</td></tr>\n";
    }
    return s + "</tbody></table></div>\n";
}

// Whose the flash is, and how it changed, where the build kept its
// shares: each map inline below its heading.
void add_treemaps(std::string &out, const page_target &g)
{
    const std::pair<word, const std::string *> maps[] = {
        {word::growth_page_map, &g.treemap},
        {word::growth_page_diff, &g.diff_treemap}};
    for (const auto &[heading, svg] : maps) {
        if (svg->empty())
            continue;
        out += "<h3>" + said(heading) + "</h3>\n<div class=\"chart\">";
        add_chart(out, *svg);
        out += "</div>\n";
    }
}

// Target i's section, appended to out.
void add_section(std::string &out, const page_data &p, std::size_t i)
{
    const page_target &g = p.targets[i];
    const target &t = g.t;
    out += "<section id=\"" + anchor(i) + "\"><h2>" +
           html(shown_target(t.name)) + "</h2>\n<div class=\"chart\">";
    add_chart(out, g.chart);
    std::string s = "</div>\n<p>";
    s += g.entries == 1 ? format<word::page_entry_one>(g.entries)
                        : format<word::page_entries>(g.entries);
    if (!p.base.empty())
        s += format<word::page_section_base>(or_dash(t.before).c_str(),
                                             or_dash(t.after).c_str(),
                                             change_for_people(t).c_str());
    s += "; <span class=\"" + std::string("s-") + status_word(t.state) + "\">" +
         html(status_for_people(t)) + "</span>" + accepted_text(t) + "</p>\n";
    // That base and build were built differently, as the comparison says.
    std::string differ = target_prints_notice(t);
    if (!differ.empty())
        s += "<p class=\"note\">" + html(differ.substr(2)) + "</p>\n";
    s += "<p>" + format<word::page_trend>(html(trend_text(t.heading)).c_str()) +
         "</p>\n";
    std::string creep = creep_text(t.heading);
    if (!creep.empty())
        s += "<p class=\"creep\">" + html(creep) + "</p>\n";
    if (!g.rows.empty())
        s += "<h3>" + said(word::page_last_builds) + "</h3>\n" + rows_table(g);
    out += s + region_table(p, g);
    add_region_charts(out, p, g);
    out += symbol_tables(g);
    add_treemaps(out, g);
    out += "</section>\n";
}

// The targets that failed, named after their count: " (big, app.boot)".
std::string failed_names(const page_data &p)
{
    // Keeps the order of the targets; with none failed the brackets are left out too.
    std::string names;
    for (const page_target &g : p.targets)
        if (failed(g.t.state))
            names += (names.empty() ? "" : ", ") + html(g.t.name);
    return names.empty() ? "" : " (" + names + ")";
}

// The heading's line: the targets, how many failed and which, the
// warnings, and what the figures are from and against.
std::string summary_line(const page_data &p, const report_summary &sum)
{
    std::string targets = sum.targets == 1
                              ? format<word::page_target_one>(sum.targets)
                              : format<word::page_targets>(sum.targets);
    std::string warned = sum.warned == 1
                             ? format<word::page_warning_one>(sum.warned)
                             : format<word::page_warnings>(sum.warned);
    return format<word::page_summary>(targets.c_str(), sum.failed,
                                      failed_names(p).c_str(), warned.c_str(),
                                      html(p.source).c_str()) +
           (p.base.empty()
                ? said(word::page_against_last)
                : format<word::page_against_base>(html(p.base).c_str())) +
           ".";
}

} // namespace

const char *page_start_of(language l)
{
    return l == language::en ? page_start_en : page_start;
}

std::string page_html(const page_data &p)
{
    std::vector<target> all;
    for (const page_target &g : p.targets)
        all.push_back(g.t);
    report_summary sum = summarize(all);
    std::string title = format<word::page_title>(html(p.title).c_str());
    // Room for the whole page at once: the charts and a few KiB of text
    // a target, or the page would be copied as it grows.
    std::size_t room = std::size_t{64} * 1024;
    for (const page_target &g : p.targets)
        room +=
            g.chart.size() + 4096 + 128 * g.rows.size() +
            256 * (g.largest_symbols.size() + g.symbol_changes.largest.size());
    std::string s;
    s.reserve(room);
    s += std::string(page_start_of(spoken())) +
         "<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, "
         "initial-scale=1\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" "
         "content=\"default-src 'none'; style-src 'unsafe-inline'; "
         "script-src 'sha256-" +
         script_hash + "'; base-uri 'none'; form-action 'none'\">\n<title>" +
         title + "</title>\n<style>" + style +
         "</style>\n</head>\n<body>\n<header><h1>" + title + "</h1>\n<p>" +
         summary_line(p, sum) + "</p></header>\n<main>\n" + overview(p);
    for (std::size_t i = 0; i < p.targets.size(); ++i)
        if (!is_region(p, p.targets[i]))
            add_section(s, p, i);
    s += std::string("</main>\n<script>") + script +
         "</script>\n</body>\n</html>\n";
    return s;
}

} // namespace murvelin
