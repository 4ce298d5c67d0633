/*
 * Puts a build's byte total into its usage log as a dated entry and reads back what the logs
 * already hold. A HEX file's total is counted from its image, while any other figure comes in
 * ready made; both take the same path, a check that the log can be appended to and then the
 * append. The recorded struct carries the total into the append and the append's results out. The
 * date is worked out separately from the entries of a log and its siblings, so a caller needs it
 * before appending.
 */
#include "verlauf/record/record.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>

#include "count/count_ranges.h"
#include "count/hex_file.h"
#include "log/log_reader.h"
#include "log/usage_log.h"
#include "platform/platform.h"
#include "verlauf/judge/compare.h"
#include "verlauf/record/region_gate.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace fs = std::filesystem;

// Tells one cause at most, the first that applies, so a read error hides the rest. The return
// repeats the same four conditions: a cause added to one must be added to the other.
bool counted(const char *name, const count_result &r)
{
    if (r.read_error)
        say<word::rec_hex_read_error>(name, cause_text(r.error));
    else if (r.stop_token != 0)
        say<word::rec_hex_no_length>(name, r.stop_token);
    else if (r.tokens == 0)
        say<word::rec_hex_no_record>(name);
    else if (r.changed)
        say<word::rec_hex_changed>(name);
    return !r.read_error && r.stop_token == 0 && r.tokens != 0 && !r.changed;
}

namespace {

// A log for appending: a regular file, or none yet in a folder (told).
bool log_may_take(const char *log_name)
{
    file_kind k = kind_of(log_name);
    if (k == file_kind::regular)
        return true;
    if (k == file_kind::missing) {
        // Told before the build is counted, whose entry comes last.
        fs::path folder = fs::u8path(log_name).parent_path();
        // A bare file name has an empty parent path, which stands for the current folder.
        file_kind f = folder.empty() ? file_kind::folder
                                     : kind_of(folder.u8string().c_str());
        if (f == file_kind::folder)
            return true;
        say<word::rec_log_cause>(
            log_name, cause_text(f == file_kind::missing ? ENOENT : ENOTDIR));
        return false;
    }
    // For the kinds left over the cause is read from errno, so nothing that may change it can run
    // between kind_of and here.
    say<word::rec_log_cause>(
        log_name, k == file_kind::folder  ? cause_text(EISDIR)
                  : k == file_kind::other ? text(word::rec_not_regular).data()
                                          : cause_text(errno));
    return false;
}

// done.total must be set by the caller; done.end is handed to append_entry.
bool append_total(const char *log_name, std::time_t start, recorded &done)
{
    int log = open_append(log_name);
    if (log == -1) {
        say<word::rec_log_cause>(log_name,
                                 cause_text(open_error(log_name, errno)));
        return false;
    }
    int err = 0;
    if (!append_entry(log, done.total, start, err, done.end)) {
        say<word::rec_log_cause>(log_name, cause_text(err));
        return false;
    }
    return true;
}

} // namespace

bool count_build(const char *hex, const char *log_name,
                 const std::vector<region> &regions, std::uint64_t &total,
                 image_map &m)
{
    // The log is checked first, so an unusable one is told without reading the HEX file.
    if (!log_may_take(log_name) || !map_hex_file(hex, regions, m))
        return false;
    total = bytes_within(m, 0, UINT32_MAX);
    return true;
}

bool record_build(const char *hex, const char *log_name,
                  const std::vector<region> &regions, std::time_t start,
                  recorded &done, image_map &m)
{
    // The order matters: count_build fills done.total, which append_total then writes.
    return count_build(hex, log_name, regions, done.total, m) &&
           append_total(log_name, start, done);
}

std::vector<log_beside> logs_named_beside(const std::string &log)
{
    std::vector<log_beside> all;
    std::size_t keep = log.size() - log_ending(log);
    fs::path stem = fs::u8path(log.substr(0, keep));
    std::string head = stem.filename().u8string() + ".";
    std::string tail = log.substr(keep);
    fs::path folder = stem.parent_path();
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string file = it->path().filename().u8string();
        // With "out/fw.log" and an ending of 4 characters, head is "fw." and tail ".log".
        // "fw.ram.log" (10 > 3 + 4) yields "ram"; "fw.log" itself is too short, as is "fw..log"
        // with its empty name.
        if (file.size() <= head.size() + tail.size() ||
            file.compare(0, head.size(), head) != 0 ||
            file.compare(file.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        all.push_back(
            {file.substr(head.size(), file.size() - head.size() - tail.size()),
             (folder / it->path().filename()).u8string()});
    }
    return all;
}

namespace {

// The log and the logs beside it: STEM.NAME plus its ending.
std::vector<std::string> logs_beside(const std::string &log)
{
    std::vector<std::string> all{log};
    for (const log_beside &b : logs_named_beside(log))
        all.push_back(b.path);
    return all;
}

// The date of t as a log's entry has it, in seconds without a zone.
std::optional<std::int64_t> local_seconds(std::time_t t)
{
    // Through the entry's text and back, so that the result compares directly with entry_seconds
    // of logged entries.
    entry_buf text = entry_text(0, date_text(t));
    log_entry e{};
    if (!read_entry(text.text, std::strlen(text.text), e))
        return std::nullopt;
    return entry_seconds(e);
}

} // namespace

std::time_t gate_date(std::time_t start, const std::vector<std::string> &logs)
{
    std::optional<std::int64_t> now = local_seconds(start);
    if (!now)
        return start;
    std::int64_t ahead = -1; // seconds the latest entry is past start
    for (const std::string &log : logs)
        for (const std::string &l : logs_beside(log))
            if (std::optional<log_entry> e = last_log_entry(l)) {
                std::int64_t d = entry_seconds(*e) - *now;
                // An entry over a minute ahead is ignored, so it cannot drag the new date along.
                if (d >= 0 && d <= 60)
                    ahead = std::max(ahead, d);
            }
    // With no such entry, -1 + 1 leaves start as it is; one in the same second gives start + 1,
    // one 3 seconds ahead start + 4.
    return start + static_cast<std::time_t>(ahead + 1);
}

bool record_total(const char *log_name, std::uint64_t total, std::time_t start,
                  recorded &done)
{
    done.total = total;
    return log_may_take(log_name) && append_total(log_name, start, done);
}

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
    // An empty or unreadable log looks the same to the caller as a missing one.
    if (got != read_outcome::entry)
        return std::nullopt;
    return e;
}

// The log's last entry before this build's, where it has one.
std::optional<std::uint64_t> last_total(const std::string &log)
{
    // Must run before the new total is appended, or it returns that total.
    std::optional<log_entry> e = last_log_entry(log);
    return e ? std::optional<std::uint64_t>(e->bytes) : std::nullopt;
}

} // namespace murvelin
