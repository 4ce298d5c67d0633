// murvelin-verlauf: the usage log of murvelin as a size history.
//
// usage: murvelin-verlauf [OPTIONEN] LOGDATEI
//        murvelin-verlauf --hex HEXDATEI [OPTIONEN] LOGDATEI
//        murvelin-verlauf --vergleich BASIS [OPTIONEN] LOGDATEI...
//        murvelin-verlauf --git-push REMOTE | --git-fetch REMOTE
//        murvelin-verlauf --git-verlauf [OPTIONEN] [REV]
//
// Exit status: 0 ok, 1 the size judged exceeds --max (or a target grew too
// much), 2 usage or I/O error. It only reads the log, except with --hex:
// then it counts a HEX file and appends that build's entry as murvelin
// does, and judges that total.

#include <ctime>
#include <new>

#include "platform/platform.h"
#include "verlauf/cli/command_line.h"
#include "verlauf/cli/message.h"
#include "verlauf/cli/modes.h"

namespace murvelin {

} // namespace murvelin

int main(int argc, char **argv)
{
    using namespace murvelin;
    const std::time_t start = std::time(nullptr); // the entry of --hex
    bool stdout_closed = (open_std_descriptors() & 1 << 1) != 0;
    argv = utf8_arguments(argc, argv);
    try {
        options o;
        if (std::optional<int> end = read_command_line(argc, argv, o))
            return *end;
        const mode &m = pick_mode(o);
        if (!options_fit(o, m.bit, m.name))
            return exit_trouble;
        return m.run(o, {start, stdout_closed});
    } catch (const std::bad_alloc &) { // the --last rows from standard input
        say("nicht genug Speicher\n");
        return exit_trouble;
    }
}
