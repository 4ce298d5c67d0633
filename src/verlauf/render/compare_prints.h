// What the comparison's report says of builds not alike (their
// fingerprints differ): a line at the top of the table and the Markdown
// for each target, a growth failure's status as the warning it became,
// and the field of JSON and CSV that names what differs.
#ifndef MURVELIN_COMPARE_PRINTS_H
#define MURVELIN_COMPARE_PRINTS_H

#include <string>

#include "verlauf/judge/compare.h"

namespace murvelin {

// The lines for people, "fw: Basis und Stand mit verschiedenen Compilern
// gebaut: GCC 12.2.1 / GCC 13.2.0", in the table's plain text or as
// Markdown quotes; empty where no target's builds differ.
std::string prints_notice(const report &r, bool markdown);

// The same of one target on one line, each part after "; " ("; fw:
// Basis und Stand ..."), for a JUnit case's output; empty where its
// builds do not differ.
std::string target_prints_notice(const target &t);

// A growth failure forgiven, for people: "Warnung (Zuwachs ueber 1 %,
// anders gebaut)".
std::string forgiven_status(const target &t);

// What differs, for programs: "compiler", "build_type" and "flags" joined
// by spaces; empty where nothing does (or either side has no
// fingerprint).
std::string prints_differ(const target &t);

// Whether any target's builds differ (the CSV's column is there then).
bool any_prints_differ(const report &r);

} // namespace murvelin

#endif
