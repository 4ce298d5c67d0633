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

// The CSV's rows of the components, after the targets', in their
// columns: "fw.komponente.NAME" with its flash, and
// "fw.komponente.NAME.ram_statisch" with its RAM where it has any; their
// status "component" (not judged; a component that is a target of its own
// has its row as one). symbols: whether the symbols' columns follow.
std::string shares_csv_rows(const report &r, bool symbols);

// The components' gauges, labelled with the target and the component.
void shares_openmetrics(std::FILE *out, const report &r);

} // namespace murvelin

#endif
