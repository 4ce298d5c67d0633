// A log's history as the modes show it, from a request: the log's own
// mode, the gate after it has counted a build, and one target of a
// target file with that target's budget.
#ifndef MURVELIN_LOG_HISTORY_MODE_H
#define MURVELIN_LOG_HISTORY_MODE_H

#include "verlauf/cli/modes.h"
#include "verlauf/history/history.h"

namespace murvelin {

// The checks on a log's history that need no command line: a name git
// can note, a chart and a HEX file (or nullptr) that are not the log.
// false (told) where one fails.
bool log_request_fits(const history_request &h, bool git, const char *hex);

// The history of h.log_name judged by h's budget; with git its last entry
// is noted on HEAD. The exit status.
int show_target_log(const history_request &h, bool git, const run_env &env);

} // namespace murvelin

#endif
