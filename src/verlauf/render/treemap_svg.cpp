// treemap_svg of treemap.h: the layout drawn, each rectangle with its
// name and bytes as a tooltip, and with two builds coloured by change.
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "verlauf/history/chart.h"
#include "verlauf/render/escape.h"
#include "verlauf/render/text.h"
#include "verlauf/render/treemap.h"
#include "words/words.h"

namespace murvelin {

namespace {

constexpr int map_width = 960, map_height = 600, side_width = 320;

// A letter's width, on average, at a font size: the labels are laid out
// by it (no font is at hand to measure), wide enough for most names.
constexpr double letter = 0.6;

void add(std::string &out, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));

void add(std::string &out, const char *fmt, ...)
{
    char b[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(b, sizeof b, fmt, ap);
    va_end(ap);
    if (n > 0)
        out.append(b, static_cast<std::size_t>(n) < sizeof b
                          ? static_cast<std::size_t>(n)
                          : sizeof b - 1);
}

// A comparison's nodes by their path, as treemap_cell names it.
void index(const std::vector<share_change> &nodes, const std::string &path,
           std::map<std::string, const share_change *> &out)
{
    for (const share_change &n : nodes) {
        std::string p = path.empty() ? n.name : path + "\n" + n.name;
        out[p] = &n;
        if (n.level != share_level::object)
            index(n.children, p, out);
    }
}

// What is gone: the nodes with flash before and none now, the highest
// such of each branch alone.
void gone(const std::vector<share_change> &nodes,
          std::vector<const share_change *> &out)
{
    for (const share_change &n : nodes) {
        if (n.after.flash == 0 && n.before.flash != 0)
            out.push_back(&n);
        else if (n.level != share_level::object)
            gone(n.children, out);
    }
}

// Lighter with depth, each component a hue of its own.
const char *plain_colour(std::size_t component, share_level l)
{
    static const char *const hues[][3] = {
        {"#4e79a7", "#7ea3c8", "#b3cbe3"}, {"#f28e2b", "#f6b06b", "#fad3a8"},
        {"#59a14f", "#86c07e", "#b9dcb3"}, {"#b07aa1", "#c9a0bf", "#e2c9dc"},
        {"#76b7b2", "#9fcdc9", "#c9e4e1"}, {"#edc948", "#f3da7f", "#f8eab6"},
    };
    return hues[component % 6]
               [static_cast<int>(l) > 2 ? 2 : static_cast<int>(l)];
}

// s cleaned, and where it is wider than room at this font size, its
// middle given up for "..." (the start and the end say most of a path).
std::string fitted(const std::string &s, double room, double size)
{
    std::string t = clean_text(s);
    std::vector<std::size_t> starts; // of each character
    for (std::size_t i = 0; i < t.size(); ++i)
        if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    auto fits = static_cast<std::size_t>(room / (letter * size));
    if (starts.size() <= fits)
        return t;
    if (fits <= 3)
        return "";
    std::size_t keep = fits - 3;
    std::size_t tail = keep / 2;
    return t.substr(0, starts[keep - tail]) + "..." +
           t.substr(starts[starts.size() - tail]);
}

// The width of text at a font size, by the same measure.
double width_of(const std::string &text, double size)
{
    std::size_t n = 0;
    for (char c : clean_text(text))
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return static_cast<double>(n) * letter * size;
}

std::string tip(const std::string &name, std::uint64_t flash,
                const share_change *c)
{
    std::string s = name + ": " + format<word::shr_svg_bytes>(flash);
    if (c != nullptr && c->before.flash != flash)
        s += " " + format<word::shr_svg_before>(c->before.flash);
    return s;
}

} // namespace

std::string treemap_svg(const share_tree &t, const share_changes *changes,
                        const std::string &title)
{
    std::map<std::string, const share_change *> by_path;
    std::vector<const share_change *> removed;
    if (changes != nullptr) {
        index(changes->components, "", by_path);
        by_path[std::string(text(word::shr_fill))] = &changes->fill;
        by_path[std::string(text(word::shr_unattributed))] =
            &changes->unattributed;
        by_path[std::string(text(word::shr_lto))] = &changes->lto;
        gone(changes->components, removed);
    }
    int width = map_width + (changes != nullptr ? side_width : 0);
    int height = map_height + 30;
    std::vector<treemap_cell> cells =
        treemap_layout(t, {0, 30, map_width, map_height},
                       {std::string(text(word::shr_fill)),
                        std::string(text(word::shr_unattributed)),
                        std::string(text(word::shr_lto))});
    std::string out = svg_start;
    add(out,
        "width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
        "font-family=\"sans-serif\" font-size=\"11\">\n"
        "<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n",
        width, height, width, height, width, height);
    out += "<text x=\"4\" y=\"20\" font-size=\"14\">" +
           xml_escaped(fitted(title, width - 8, 14)) + "</text>\n";
    std::vector<std::size_t> component(cells.size(), 0);
    std::size_t components = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const treemap_cell &c = cells[i];
        component[i] = c.parent < 0
                           ? components++
                           : component[static_cast<std::size_t>(c.parent)];
        auto found = by_path.find(c.path);
        const share_change *ch =
            found == by_path.end() ? nullptr : found->second;
        const char *fill = plain_colour(component[i], c.level);
        if (changes != nullptr) {
            // Only the objects (and the buckets, which have no children)
            // carry the colour; their parents are outlines.
            bool leaf = c.level == share_level::object ||
                        (c.parent < 0 && ch != nullptr && ch->children.empty());
            std::uint64_t before = ch == nullptr ? c.flash : ch->before.flash;
            fill = !leaf              ? "none"
                   : c.flash > before ? "#e06666"
                   : c.flash < before ? "#6aa84f"
                                      : "#cccccc";
        }
        add(out,
            "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" "
            "fill=\"%s\" stroke=\"#ffffff\" stroke-width=\"%d\">",
            c.r.x, c.r.y, c.r.w, c.r.h, fill,
            c.level == share_level::component ? 2 : 1);
        out += "<title>" + xml_escaped(tip(c.name, c.flash, ch)) +
               "</title></rect>\n";
    }
    // The names of the cells that have no children drawn, where they fit
    // with room to spare above the baseline and below it.
    std::vector<bool> has_children(cells.size(), false);
    for (const treemap_cell &c : cells)
        if (c.parent >= 0)
            has_children[static_cast<std::size_t>(c.parent)] = true;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const treemap_cell &c = cells[i];
        if (has_children[i] || c.r.h < 17 || c.r.w < width_of(c.name, 11) + 6)
            continue;
        add(out, "<text x=\"%.2f\" y=\"%.2f\" pointer-events=\"none\">",
            c.r.x + 3, c.r.y + 12);
        out += xml_escaped(c.name) + "</text>\n";
    }
    if (changes != nullptr) {
        int y = 46;
        add(out, "<text x=\"%d\" y=\"%d\" font-size=\"12\">", map_width + 10,
            y);
        out += xml_escaped(std::string(text(word::shr_svg_gone))) + "</text>\n";
        // Where nothing is gone, the list says so rather than stay empty.
        if (removed.empty()) {
            add(out, "<text x=\"%d\" y=\"%d\">", map_width + 10, y + 16);
            out += xml_escaped(std::string(text(word::shr_svg_none))) +
                   "</text>\n";
        }
        for (const share_change *g : removed) {
            y += 16;
            if (y > height - 4)
                break;
            add(out, "<text x=\"%d\" y=\"%d\">", map_width + 10, y);
            out += xml_escaped(
                       fitted(g->name + ": " +
                                  format<word::shr_svg_bytes>(g->before.flash),
                              side_width - 20, 11)) +
                   "</text>\n";
        }
    }
    out += "</svg>\n";
    return out;
}

} // namespace murvelin
