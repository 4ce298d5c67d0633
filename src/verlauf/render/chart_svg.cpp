// The chart's layout as SVG 1.1: no script, no link, nothing outside the
// file; every text through xml_text.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/tell.h"

#include "verlauf/render/chart_layout.h"
#include "verlauf/render/escape.h"
#include "verlauf/render/text.h"

namespace murvelin {

namespace {

// printf into the picture's text, for the conversions the picture uses:
// "%s", "%d", "%.0f" and "%.1f". The numbers are written by hand, as
// printf would write them: a page holds a chart per target, and printf of
// floating point was most of its time.
__attribute__((format(MURVELIN_PRINTF, 2, 3))) void add(std::string &out,
                                                        const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char number[number_text_size];
    // Each turn copies the plain text up to the next percent sign, then writes one argument in its
    // place. va_arg takes the arguments in order and by the type named in the branch, so a call
    // must pass a C string, an int or a double exactly where the format says so.
    for (const char *f = format; *f != '\0';) {
        const char *pct = std::strchr(f, '%');
        if (pct == nullptr) {
            out.append(f);
            break;
        }
        out.append(f, pct);
        if (pct[1] == 's') {
            out.append(va_arg(args, const char *));
            f = pct + 2;
        } else if (pct[1] == 'd') {
            int v = va_arg(args, int);
            char *p = number;
            if (v < 0)
                *p++ = '-';
            // Negating in 64 unsigned bits gives the magnitude without signed overflow, even for
            // the smallest int: for -5 the cast wraps to 2^64 - 5, and 0 minus that is 5, written
            // after the minus sign.
            p = put_number(p, v < 0 ? 0 - static_cast<std::uint64_t>(v)
                                    : static_cast<std::uint64_t>(v));
            out.append(number, p);
            f = pct + 2;
        } else if (pct[1] == '.' && (pct[2] == '0' || pct[2] == '1') &&
                   pct[3] == 'f') {
            // The digit in the format is the count of decimals: for "%.1f", '1' - '0' is 1.
            char *end = put_fixed(number, va_arg(args, double), pct[2] - '0');
            out.append(number, end);
            f = pct + 4;
        } else { // not used: the format is the program's own
            // The percent sign goes out as it stands and no argument is taken, so a later
            // conversion would read the wrong one: a new conversion needs its own branch above.
            out.append(pct, 1);
            f = pct + 1;
        }
    }
    va_end(args);
}

// Writes one text element. extra holds further attributes as finished markup with a leading space
// and goes out unescaped, so it must come from the program; only the text's content is escaped.
void text(std::string &out, const chart_text &t, const char *extra = "")
{
    add(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\"", t.x, t.y,
        t.anchor);
    // 12 is the font size svg_text sets on the root element, which texts inherit; the two must
    // change together.
    if (t.size != 12)
        add(out, " font-size=\"%d\"", t.size);
    add(out, "%s>", extra);
    out += xml_escaped(t.text);
    out += "</text>\n";
}

// Draws the history as one path: a horizontal run at the previous column's last y, then a vertical
// move through this column's totals.
void step_path(std::string &out, const std::vector<chart_step> &steps)
{
    out += "<path id=\"history\" fill=\"none\" stroke=\"#1f5fa8\" "
           "stroke-width=\"1.5\" d=\"";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const chart_step &c = steps[i];
        if (i == 0)
            add(out, "M%.0f %.1f", c.x, c.first);
        else
            add(out, "H%.0fV%.1f", c.x, c.first);
        // A column of several totals covers its whole range before it ends at its last: first 50,
        // smallest 60, largest 40 and last 45 give V50.0V60.0V40.0V45.0. With one value the extra
        // strokes would add nothing.
        if (c.smallest != c.largest)
            add(out, "V%.1fV%.1f", c.smallest, c.largest);
        add(out, "V%.1f", c.last);
    }
    out += "\"/>\n";
}

// Draws a threshold across the plot with its label in the same colour. dash is empty or a whole
// attribute with its leading space.
void level(std::string &out, const char *id, const chart_layout &l,
           const chart_level &v, const char *colour, const char *dash)
{
    add(out,
        "<line id=\"%s\" x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" "
        "y2=\"%.1f\" stroke=\"%s\" stroke-width=\"2\"%s/>\n",
        id, l.left, v.y, l.right, v.y, colour, dash);
    std::string fill = std::string(" fill=\"") + colour + "\"";
    text(out, v.label, fill.c_str());
}

void gauge(std::string &out, const chart_gauge &g)
{
    // g.x is the middle of the bar, 20 wide, hence the 10 to its left. y grows downwards, so the
    // fill hangs from fill_top to bottom: top 40, bottom 240 and fill_top 90 give a frame of 200
    // and a fill of 150, three quarters.
    add(out,
        "<g id=\"gauge\"><rect x=\"%.1f\" y=\"%.1f\" width=\"20\" "
        "height=\"%.1f\" fill=\"#f2f2f2\" stroke=\"#888888\"/>"
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"20\" height=\"%.1f\" "
        "fill=\"%s\"/></g>\n",
        g.x - 10, g.top, g.bottom - g.top, g.x - 10, g.fill_top,
        g.bottom - g.fill_top, g.colour);
    text(out, g.share);
    text(out, g.of);
}

} // namespace

// SVG paints in document order, so the order here decides what covers what: background, grid,
// axes, thresholds, step line, and the marks above them.
std::string svg_text(const chart_layout &l)
{
    std::string out;
    // svg_start leaves the root tag open; the attributes added next complete and close it.
    out += svg_start;
    add(out,
        "width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
        "font-family=\"sans-serif\" font-size=\"12\">\n"
        "<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n",
        l.width, l.height, l.width, l.height, l.width, l.height);
    text(out, l.title);
    if (!l.span.text.empty())
        text(out, l.span, " fill=\"#555555\"");
    if (l.order_note)
        text(out, *l.order_note, " id=\"order\" fill=\"#b03a2e\"");
    for (const chart_tick &t : l.y_ticks) {
        add(out,
            "<g class=\"ytick\"><line x1=\"%.0f\" y1=\"%.1f\" "
            "x2=\"%.0f\" y2=\"%.1f\" stroke=\"#dddddd\"/>",
            l.left - 5, t.at, l.right, t.at);
        text(out, t.label);
        out += "</g>\n";
    }
    for (const chart_tick &t : l.x_ticks) {
        add(out,
            "<g class=\"xtick\"><line x1=\"%.1f\" y1=\"%.0f\" "
            "x2=\"%.1f\" y2=\"%.0f\" stroke=\"#dddddd\"/>",
            t.at, l.top, t.at, l.bottom + 5);
        text(out, t.label);
        out += "</g>\n";
    }
    add(out,
        "<path fill=\"none\" stroke=\"#000000\" "
        "d=\"M%.0f %.0fV%.0fH%.0f\"/>\n",
        l.left, l.top, l.bottom, l.right);
    char rotate[64];
    // Turning about the text's own anchor point keeps it in place and makes it read from bottom to
    // top.
    std::snprintf(rotate, sizeof rotate, " transform=\"rotate(-90 %.0f %.0f)\"",
                  l.unit.x, l.unit.y);
    text(out, l.unit, rotate);
    if (l.max_line)
        level(out, "max", l, *l.max_line, "#c0392b", "");
    if (l.warn_line)
        level(out, "warn", l, *l.warn_line, "#d68910",
              " stroke-dasharray=\"8 5\"");
    step_path(out, l.steps);
    if (!l.marks.empty()) {
        // A build over the maximum failed: its mark red and larger.
        out += "<g id=\"marks\" fill=\"#1f5fa8\">";
        for (std::size_t i = 0; i < l.marks.size(); ++i) {
            // Entries beyond the end of marks_over count as not failed, and those beyond mark_tips
            // have no tooltip, so either list may be shorter than marks.
            bool over = i < l.marks_over.size() && l.marks_over[i];
            add(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"%s\"%s",
                l.marks[i].first, l.marks[i].second, over ? "4" : "3",
                over ? " class=\"failed\" fill=\"#c0392b\"" : "");
            // A tooltip is a title child, so the circle needs a closing tag; without one the tag
            // opened above closes itself.
            if (i < l.mark_tips.size() && !l.mark_tips[i].empty()) {
                out += "><title>" + xml_escaped(l.mark_tips[i]) +
                       "</title></circle>";
            } else {
                out += "/>";
            }
        }
        out += "</g>\n";
    }
    if (l.last)
        text(out, *l.last,
             l.last_over ? " id=\"last\" fill=\"#c0392b\""
                         : " id=\"last\" fill=\"#333333\"");
    if (l.gauge)
        gauge(out, *l.gauge);
    out += "</svg>\n";
    return out;
}

void write_svg(std::FILE *out, const chart_layout &l)
{
    std::string text = svg_text(l);
    std::fwrite(text.data(), 1, text.size(), out);
}

std::string chart_svg(const chart_data &d, const chart_setup &s)
{
    return svg_text(lay_out_chart(d, s));
}

} // namespace murvelin
