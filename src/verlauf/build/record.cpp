/*
 * Appends a build's total to a log and reads a log's last entry back. record_build takes its total
 * from a HEX file it maps, record_total from its caller; both check the log's kind first and then
 * share append_total. Writing failures are told, while the readers answer with an empty optional
 * and stay silent.
 */
#include "verlauf/build/record.h"

#include <cerrno>
#include <cinttypes>

#include "count/count_ranges.h"
#include "count/hex_file.h"
#include "log/log_reader.h"
#include "log/usage_log.h"
#include "platform/platform.h"
#include "verlauf/build/region_gate.h"
#include "verlauf/cli/message.h"

namespace murvelin {

// The first cause that applies is told, a read error before the rest since it leaves the other
// figures incomplete. The result repeats the same four conditions, so false goes with exactly one
// message.
bool counted(const char *name, const count_result &r)
{
    if (r.read_error)
        say("HEX-Datei %s: Lesefehler: %s\n", name, cause_text(r.error));
    else if (r.stop_token != 0)
        say("HEX-Datei %s: Datensatz %" PRIu64
            " hat kein Laengenfeld, keine Intel-HEX-Datei?\n",
            name, r.stop_token);
    else if (r.tokens == 0)
        say("HEX-Datei %s: kein Datensatz\n", name);
    else if (r.changed)
        say("HEX-Datei %s hat sich beim Zaehlen geaendert\n", name);
    return !r.read_error && r.stop_token == 0 && r.tokens != 0 && !r.changed;
}

namespace {

// A log for appending: a regular file, or none yet (told).
bool log_may_take(const char *log_name)
{
    file_kind k = kind_of(log_name);
    if (k == file_kind::regular || k == file_kind::missing)
        return true;
    // The last case uses errno as kind_of left it, so no other call may come between.
    say("Logdatei %s: %s\n", log_name,
        k == file_kind::folder  ? cause_text(EISDIR)
        : k == file_kind::other ? "keine regulaere Datei"
                                : cause_text(errno));
    return false;
}

// The caller sets done.total beforehand; done.end is filled by append_entry.
bool append_total(const char *log_name, std::time_t start, recorded &done)
{
    int log = open_append(log_name);
    if (log == -1) {
        say("Logdatei %s: %s\n", log_name,
            cause_text(open_error(log_name, errno)));
        return false;
    }
    int err = 0;
    if (!append_entry(log, done.total, start, err, done.end)) {
        say("Logdatei %s: %s\n", log_name, cause_text(err));
        return false;
    }
    return true;
}

} // namespace

bool record_build(const char *hex, const char *log_name,
                  const std::vector<region> &regions, std::time_t start,
                  recorded &done, image_map &m)
{
    // The log is checked first, so a log that cannot take an entry costs no reading of the HEX
    // file.
    if (!log_may_take(log_name) || !map_hex_file(hex, regions, m))
        return false;
    // Both bounds are inclusive, so this covers the whole 32-bit address space, data outside the
    // named regions included.
    done.total = bytes_within(m, 0, UINT32_MAX);
    return append_total(log_name, start, done);
}

bool record_total(const char *log_name, std::uint64_t total, std::time_t start,
                  recorded &done)
{
    done.total = total;
    return log_may_take(log_name) && append_total(log_name, start, done);
}

// No log, a log without an entry and an unreadable one look the same to the caller, since a
// target's first build has no log yet.
std::optional<log_entry> last_log_entry(const std::string &log)
{
    if (kind_of(log.c_str()) != file_kind::regular)
        return std::nullopt;
    int err = 0;
    std::FILE *fp = open_to_read(log.c_str(), "rb", err);
    if (fp == nullptr)
        return std::nullopt;
    log_entry e{};
    std::uint64_t passed = 0;
    read_outcome got = last_entry(fp, e, err, passed);
    std::fclose(fp);
    if (got != read_outcome::entry)
        return std::nullopt;
    return e;
}

// The log's last entry before this build's, where it has one.
std::optional<std::uint64_t> last_total(const std::string &log)
{
    std::optional<log_entry> e = last_log_entry(log);
    return e ? std::optional<std::uint64_t>(e->bytes) : std::nullopt;
}

} // namespace murvelin
