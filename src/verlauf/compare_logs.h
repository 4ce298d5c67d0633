// murvelin-verlauf --vergleich: reads each target's last entry from its
// log and from the base's, judges every target and writes the report.
#ifndef MURVELIN_COMPARE_LOGS_H
#define MURVELIN_COMPARE_LOGS_H

#include "verlauf/command_line.h"

// The exit status: 1 when a target is over its maximum or grew more than
// allowed, 2 when a named log cannot be read or the report not written.
int compare_builds(const options &o, bool stdout_closed);

#endif
