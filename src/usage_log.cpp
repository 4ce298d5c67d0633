#include "usage_log.h"

#include <cinttypes>

#include "platform.h"

std::FILE *open_log(const char *name)
{
    std::FILE *log = std::fopen(name, "a");
    if (log == nullptr)
        std::fputs("\nEs wird keine Logdatei bearbeit/erstellt!\n", stdout);
    return log;
}

std::string date_text(std::time_t t)
{
    const std::tm *tm = std::localtime(&t);
    char buf[64];
    // The program never leaves the "C" locale, so the names are English. %e
    // is missing from some C runtimes: take %d and blank its leading zero.
    if (tm == nullptr ||
        std::strftime(buf, sizeof buf, "%a %b %d %H:%M:%S %Y", tm) == 0)
        return std::string(24, '?');
    if (buf[8] == '0')
        buf[8] = ' ';
    return buf;
}

void write_entry(std::FILE *log, const char *name, std::uint64_t total,
                 std::time_t start)
{
    // Formatted whole first and appended in one piece: runs sharing a log
    // never interleave their lines.
    char entry[128];
    int n = std::snprintf(entry, sizeof entry, "%" PRIu64 ", Byte, %s\n", total,
                          date_text(start).c_str());
    bool ok = n > 0 && static_cast<std::size_t>(n) < sizeof entry &&
              append_whole(log, entry, static_cast<std::size_t>(n));
    ok = std::fclose(log) == 0 && ok;
    if (!ok) {
        std::fputs("\nLogdatei ", stderr);
        std::fputs(name, stderr);
        std::fputs(" konnte nicht geschrieben werden!\n", stderr);
    }
}
