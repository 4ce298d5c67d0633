#include "verlauf/render/treemap.h"

#include <algorithm>

namespace murvelin {

namespace {

struct item {
    double area;
    std::size_t at; // the cell it is
};

// The worst aspect ratio of a row of total s laid along a side of
// length side, its largest and smallest areas most and least.
double worst(double s, double most, double least, double side)
{
    double s2 = s * s;
    double w2 = side * side;
    return std::max(w2 * most / s2, s2 / (w2 * least));
}

// Lays the items of row (of total s) as a strip along the shorter side
// of r, and takes the strip off r.
void place(const std::vector<item> &row, double s, treemap_rect &r,
           std::vector<treemap_cell> &cells)
{
    bool column = r.w >= r.h; // the strip at the left, else at the top
    double side = column ? r.h : r.w;
    double thick = side > 0 ? s / side : 0;
    double along = column ? r.y : r.x;
    for (const item &i : row) {
        double len = thick > 0 ? i.area / thick : 0;
        treemap_rect &c = cells[i.at].r;
        c = column ? treemap_rect{r.x, along, thick, len}
                   : treemap_rect{along, r.y, len, thick};
        along += len;
    }
    if (column) {
        r.x += thick;
        r.w = std::max(0.0, r.w - thick);
    } else {
        r.y += thick;
        r.h = std::max(0.0, r.h - thick);
    }
}

// The squarified layout (rows grown while their worst ratio improves)
// of items, largest first, filling r.
void squarify(std::vector<item> items, treemap_rect r,
              std::vector<treemap_cell> &cells)
{
    std::stable_sort(
        items.begin(), items.end(),
        [](const item &a, const item &b) { return a.area > b.area; });
    std::vector<item> row;
    double s = 0;
    for (const item &i : items) {
        double side = std::min(r.w, r.h);
        if (!row.empty() &&
            worst(s + i.area, row.front().area, i.area, side) >
                worst(s, row.front().area, row.back().area, side)) {
            place(row, s, r, cells);
            row.clear();
            s = 0;
        }
        row.push_back(i);
        s += i.area;
    }
    if (!row.empty())
        place(row, s, r, cells);
}

// The children of cell at (its nodes), laid inside it, then theirs.
void nest(const std::vector<share_node> &nodes, int at,
          std::vector<treemap_cell> &cells)
{
    std::vector<item> items;
    std::uint64_t total = 0;
    for (const share_node &n : nodes)
        total += n.bytes.flash;
    if (total == 0)
        return;
    const treemap_rect r = cells[static_cast<std::size_t>(at)].r;
    double scale = r.w * r.h / static_cast<double>(total);
    std::size_t first = cells.size();
    for (const share_node &n : nodes)
        if (n.bytes.flash != 0) {
            items.push_back(
                {static_cast<double>(n.bytes.flash) * scale, cells.size()});
            cells.push_back(
                {n.name,
                 n.level,
                 n.bytes.flash,
                 at,
                 {},
                 cells[static_cast<std::size_t>(at)].path + "\n" + n.name});
        }
    squarify(items, r, cells);
    std::size_t i = first;
    for (const share_node &n : nodes)
        if (n.bytes.flash != 0) {
            if (n.level != share_level::object)
                nest(n.children, static_cast<int>(i), cells);
            ++i;
        }
}

} // namespace

std::vector<treemap_cell> treemap_layout(const share_tree &t,
                                         const treemap_rect &area,
                                         const treemap_buckets &names)
{
    std::vector<treemap_cell> cells;
    std::vector<item> items;
    std::uint64_t total = t.fill.flash + t.unattributed.flash + t.lto.flash;
    for (const share_node &c : t.components)
        total += c.bytes.flash;
    if (total == 0)
        return cells;
    double scale = area.w * area.h / static_cast<double>(total);
    auto top = [&](const std::string &name, std::uint64_t flash) {
        if (flash == 0)
            return;
        items.push_back({static_cast<double>(flash) * scale, cells.size()});
        cells.push_back({name, share_level::component, flash, -1, {}, name});
    };
    for (const share_node &c : t.components)
        top(c.name, c.bytes.flash);
    std::size_t components = cells.size();
    top(names.fill, t.fill.flash);
    top(names.unattributed, t.unattributed.flash);
    top(names.lto, t.lto.flash);
    squarify(items, area, cells);
    std::size_t i = 0;
    for (const share_node &c : t.components)
        if (c.bytes.flash != 0 && i < components)
            nest(c.children, static_cast<int>(i++), cells);
    return cells;
}

} // namespace murvelin
