// The comparison's report written in every form it takes (table,
// Markdown, JUnit, CSV, JSON, OpenMetrics), and the texts of its figures
// that the page shows as well. write alone chooses among the forms. What
// people read is in the language of the run, its numbers with that
// language's decimal point; what programs read (CSV, JSON, OpenMetrics,
// JUnit's suite and case names) is the same in every language.
#ifndef MURVELIN_COMPARE_REPORT_H
#define MURVELIN_COMPARE_REPORT_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "verlauf/judge/compare.h"
#include "verlauf/judge/trend.h"
#include "verlauf/render/json_text.h"
#include "verlauf/render/output_form.h"

namespace murvelin {

// The change in percent of before, to a tenth, with sign: "+0,4", "-12,5";
// empty where there is no base to compare with.
std::string change_percent(const target &t, char decimal_point);

// The bytes left below the maximum: "1648", "0" above it, "-" without
// one.
std::string free_bytes(const target &t);

// The status for people, a failed growth with its limit: "Zuwachs zu
// gross (hoechstens 1 %)".
std::string status_for_people(const target &t);

// "+116 (+0,4 %)", for people; "-" without a base.
std::string change_for_people(const target &t);

// The number, or "-".
std::string or_dash(const std::optional<std::uint64_t> &v);

// A row's change, a missing side as 0: "-512", "192" ("+192" with_plus).
std::string symbol_change_text(const symbol_row &y, bool with_plus);

// "Davon Flash: +64 Bytes, RAM: -8 Bytes": a change split by memory.
std::string memory_split_text(std::int64_t flash, std::int64_t ram);

// The trend's figures as JSON members, in the reports' one style:
// "trend_per_build": ..., "builds_to_full": ..., "creep_bytes": ...,
// "creeping": ...
std::string trend_json(const trend &t);
void add_trend(json_object &o, const trend &t);

// The report in form (the table for any form it does not take); out is
// set to binary for CSV and OpenMetrics, their line ends written as such.
// OpenMetrics as GitLab's metrics reports read it: each target's bytes,
// its maximum and its share, labelled with its name.
void write(std::FILE *out, const report &r, output_form form);

} // namespace murvelin

#endif
