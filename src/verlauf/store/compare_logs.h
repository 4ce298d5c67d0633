// murvelin-verlauf --vergleich: reads each target's last entry from its
// log and from the base's, judges every target and writes the report.
#ifndef MURVELIN_COMPARE_LOGS_H
#define MURVELIN_COMPARE_LOGS_H

#include <string>
#include <vector>

#include "verlauf/cli/command_line.h"

// A log of this build: its target's name, the log, where its base lies
// within a BASIS folder, and the rules its target is judged by.
struct build_log {
    std::string name;
    std::string log;
    std::string base_path;
    compare_rules rules;
    bool image_faulty = false; // its HEX file has faults (told)
};

// The exit status: 1 when a target is over its maximum or grew more than
// allowed, 2 when a named log cannot be read or the report not written.
int compare_builds(const options &o, const std::vector<build_log> &logs,
                   bool stdout_closed);

#endif
