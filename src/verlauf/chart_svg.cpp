// The chart's layout as SVG 1.1: no script, no link, nothing outside the
// file; every text through xml_text.
#include <cinttypes>

#include "verlauf/chart.h"
#include "verlauf/escape.h"
#include "verlauf/text.h"

namespace {

// extra is written as it stands inside the tag, so it must be finished attributes with a leading
// space; only the text itself is escaped.
void text(std::FILE *out, const chart_text &t, const char *extra = "")
{
    std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\"", t.x,
                 t.y, t.anchor);
    // 12 is the size write_svg sets on the root element, which the text inherits.
    if (t.size != 12)
        std::fprintf(out, " font-size=\"%d\"", t.size);
    std::fprintf(out, "%s>", extra);
    xml_text(out, t.text.c_str());
    std::fputs("</text>\n", out);
}

// The steps hold finished pixel positions, one per column. A step at x 100 with first 200,
// smallest 210, largest 180 and last 190 gives "H100V200.0V210.0V180.0V190.0": the pen covers the
// column's whole range and leaves it at its last value.
void step_path(std::FILE *out, const std::vector<chart_step> &steps)
{
    std::fputs("<path id=\"history\" fill=\"none\" stroke=\"#1f5fa8\" "
               "stroke-width=\"1.5\" d=\"",
               out);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const chart_step &c = steps[i];
        // A path has to begin with a move; no steps leave the d attribute empty, which draws
        // nothing.
        if (i == 0)
            std::fprintf(out, "M%.0f %.1f", c.x, c.first);
        else
            std::fprintf(out, "H%.0fV%.1f", c.x, c.first);
        if (c.smallest != c.largest)
            std::fprintf(out, "V%.1fV%.1f", c.smallest, c.largest);
        std::fprintf(out, "V%.1f", c.last);
    }
    std::fputs("\"/>\n", out);
}

void level(std::FILE *out, const char *id, const chart_layout &l,
           const chart_level &v, const char *colour, const char *dash)
{
    std::fprintf(out,
                 "<line id=\"%s\" x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" "
                 "y2=\"%.1f\" stroke=\"%s\" stroke-width=\"2\"%s/>\n",
                 id, l.left, v.y, l.right, v.y, colour, dash);
    // The string has to outlive the call below, which takes only a pointer into it.
    std::string fill = std::string(" fill=\"") + colour + "\"";
    text(out, v.label, fill.c_str());
}

// A frame 20 pixels wide centred on g.x, filled from the bottom up. As y grows downwards, the
// heights are bottom minus top: 50 to 420 with fill_top 235 fills 185 of 370. fill_top must not
// lie below bottom, since SVG allows no negative height.
void gauge(std::FILE *out, const chart_gauge &g)
{
    std::fprintf(out,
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

// The order of the calls is the order of painting: grid first, then frame and level lines, the
// history over them and the marks on top of the history.
void write_svg(std::FILE *out, const chart_layout &l)
{
    // svg_start has to leave the svg tag open, because the size and font attributes that follow
    // complete it.
    std::fputs(svg_start, out);
    std::fprintf(out,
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
        std::fprintf(out,
                     "<g class=\"ytick\"><line x1=\"%.0f\" y1=\"%.1f\" "
                     "x2=\"%.0f\" y2=\"%.1f\" stroke=\"#dddddd\"/>",
                     l.left - 5, t.at, l.right, t.at);
        // The label is written inside the tick's group, so line and label stay one element.
        text(out, t.label);
        std::fputs("</g>\n", out);
    }
    for (const chart_tick &t : l.x_ticks) {
        std::fprintf(out,
                     "<g class=\"xtick\"><line x1=\"%.1f\" y1=\"%.0f\" "
                     "x2=\"%.1f\" y2=\"%.0f\" stroke=\"#dddddd\"/>",
                     t.at, l.top, t.at, l.bottom + 5);
        text(out, t.label);
        std::fputs("</g>\n", out);
    }
    std::fprintf(out,
                 "<path fill=\"none\" stroke=\"#000000\" "
                 "d=\"M%.0f %.0fV%.0fH%.0f\"/>\n",
                 l.left, l.top, l.bottom, l.right);
    char rotate[64];
    // Turning about the text's own anchor point leaves it in place and changes only its direction.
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
        std::fputs("<g id=\"marks\" fill=\"#1f5fa8\">", out);
        for (std::size_t i = 0; i < l.marks.size(); ++i) {
            // marks_over and mark_tips may be shorter than marks; a mark beyond their end counts
            // as not over and has no tip.
            bool over = i < l.marks_over.size() && l.marks_over[i];
            std::fprintf(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"%s\"%s",
                         l.marks[i].first, l.marks[i].second, over ? "4" : "3",
                         over ? " class=\"failed\" fill=\"#c0392b\"" : "");
            // A title child is what viewers show as a tooltip, so the circle needs a closing tag
            // here; without a tip it closes itself. The tip is escaped like other text.
            if (i < l.mark_tips.size() && !l.mark_tips[i].empty()) {
                std::fputs("><title>", out);
                xml_text(out, l.mark_tips[i].c_str());
                std::fputs("</title></circle>", out);
            } else {
                std::fputs("/>", out);
            }
        }
        std::fputs("</g>\n", out);
    }
    if (l.last)
        text(out, *l.last,
             l.last_over ? " id=\"last\" fill=\"#c0392b\""
                         : " id=\"last\" fill=\"#333333\"");
    if (l.gauge)
        gauge(out, *l.gauge);
    std::fputs("</svg>\n", out);
}
