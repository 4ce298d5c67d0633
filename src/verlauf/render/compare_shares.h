// The comparison's figures of whose bytes changed, from the attribution
// kept beside each target's log and its base's: the Markdown's section
// "Wer gewachsen ist" and the components' figures in JSON, CSV and
// OpenMetrics. Each writes nothing where the report has no shares.
#ifndef MURVELIN_COMPARE_SHARES_H
#define MURVELIN_COMPARE_SHARES_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "verlauf/judge/compare.h"

namespace murvelin {

// A table per target whose components changed: each component with its
// largest changed objects, those beyond the first five folded. Within the
// comment's limit (r.markdown_limit, used bytes of it written already)
// the least changed rows go first, counted in a line; returns the bytes
// written.
std::size_t markdown_shares(std::FILE *out, const report &r, std::size_t used);

// The components of target name as a JSON list (each "name", "flash",
// "ram", "before_flash", "before_ram"); "" where it has no shares.
std::string shares_json(const report &r, const std::string &name);

// The CSV's columns of the components, after the others ("" where the
// report has no shares): the header's, a target's row's (empty), and a
// row per component of every target (columns before them empty, of
// which symbols says whether the symbols' are among them).
std::string shares_csv_head(const report &r);
std::string shares_csv_blank(const report &r);
std::string shares_csv_rows(const report &r, bool symbols);

// The components' gauges, labelled with the target and the component.
void shares_openmetrics(std::FILE *out, const report &r);

} // namespace murvelin

#endif
