// The faults that cover a range of addresses (overlaps, data outside
// the regions), each named by the records that write its first address:
// found by reading the file's records once more, after the map.
#ifndef MURVELIN_RECORD_FAULTS_H
#define MURVELIN_RECORD_FAULTS_H

#include <cstdio>
#include <vector>

#include "map/hex_map.h"

namespace murvelin {

// A fault of kind for every range of ranges ([start, end)), each naming
// the records that write its first address: an overlap the two first,
// the later as its own; data outside the regions the first. Counted in
// faults_total, kept up to most_faults; false (err set) on a read error.
bool add_range_faults(std::FILE *fp, const std::vector<map_segment> &ranges,
                      fault_kind kind, image_map &m, int &err);

// m's faults in the order of their records.
void sort_faults(image_map &m);

} // namespace murvelin

#endif
