// murvelin-verlauf --vergleich: reads each target's last entry from its
// log and from the base's, judges every target and writes the report.
#ifndef MURVELIN_COMPARE_LOGS_MODE_H
#define MURVELIN_COMPARE_LOGS_MODE_H

#include <cstdint>
#include <string>
#include <vector>

#include "verlauf/judge/compare.h"
#include "verlauf/render/output_form.h"

namespace murvelin {

// A log of this build: its target's name, the log, where its base lies
// within a BASIS folder, and the rules its target is judged by.
struct build_log {
    std::string name;
    std::string log;
    std::string base_path;
    compare_rules rules;
    bool image_faulty = false;  // its HEX file has faults (told)
    std::uint64_t reserved = 0; // a region's reserve, judged with its total
};

// What a comparison asks.
struct compare_request {
    const char *base = nullptr; // a folder, a base log, or git:REV
    bool targets_file = false;  // the logs lie in folders below the base
    bool every_target = true;   // no target named: find those gone too
    compare_rules rules;        // for targets without their own
    output_form form = output_form::table;
    bool whole = false; // the Markdown without a comment's limit
};

// The exit status: 1 when a target is over its maximum or grew more than
// allowed, 2 when a named log cannot be read or the report not written.
int compare_builds(const compare_request &q, const std::vector<build_log> &logs,
                   bool stdout_closed);

} // namespace murvelin

#endif
