// A squarified treemap of a build's flash: components contain their
// archives (or folders), which contain their objects, each rectangle's
// area in proportion to its bytes within its parent's, siblings side by
// side without overlap. The layout is numbers alone; treemap_svg draws
// it, and with two builds colours each object by its change.
#ifndef MURVELIN_TREEMAP_H
#define MURVELIN_TREEMAP_H

#include <cstdint>
#include <string>
#include <vector>

#include "verlauf/judge/shares.h"

namespace murvelin {

struct treemap_rect {
    double x = 0, y = 0, w = 0, h = 0;
};

struct treemap_cell {
    std::string name;
    share_level level = share_level::component;
    std::uint64_t flash = 0;
    int parent = -1; // index of the cell it lies in; -1 at the top
    treemap_rect r;
    // The names from the component down to this cell, joined by '\n',
    // to find its node in a comparison.
    std::string path;
};

// The cells of the components, archives and objects of t with flash
// bytes, parents before their children, in area within (x, y, w, h).
// The buckets (fill, unattributed, LTO) are cells at the top named by
// the caller's names, so that the whole area is the whole flash.
struct treemap_buckets {
    std::string fill, unattributed, lto;
};
std::vector<treemap_cell> treemap_layout(const share_tree &t,
                                         const treemap_rect &area,
                                         const treemap_buckets &names);

// The treemap of t as an SVG image: a <title> on every rectangle, the
// objects' names where they fit; with changes (the comparison of t with
// an older build) each object red where it grew, green where it shrank,
// grey where it is the same, and the nodes gone from t listed beside it.
std::string treemap_svg(const share_tree &t, const share_changes *changes,
                        const std::string &title);

} // namespace murvelin

#endif
