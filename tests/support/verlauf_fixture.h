// What the tests of murvelin-verlauf's modes share: the program run as a
// user would (logs in a fresh folder, the exact bytes of standard output
// and standard error, the exit status), and the entries and texts they
// build on.
//
// MURVELIN_VERLAUF_BIN  the program to run (default: the one built beside)
#ifndef MURVELIN_VERLAUF_FIXTURE_H
#define MURVELIN_VERLAUF_FIXTURE_H

#include "hex_records.h"
#include "run_program.h"

#include <cstdio>
#include <regex>
#include <thread>

class verlauf : public program_run {
  protected:
    void SetUp() override
    {
        program = env_or("MURVELIN_VERLAUF_BIN", MURVELIN_VERLAUF_BIN_DEFAULT);
        program_run::SetUp();
    }

    // Each log (a path in the folder) holds one entry, of its total, dated
    // by the clock: what one gate run leaves in every log it writes.
    void expect_one_entry_each(
        std::initializer_list<std::pair<const char *, const char *>> logs);

    // The program as a shell word, with its launcher.
    std::string shell_program()
    {
        std::string l = env_or("MURVELIN_LAUNCHER", "");
        return (l.empty() ? "" : l + " ") + "'" + program + "'";
    }

    // Output of a helper command (python3, to check JSON and CSV with
    // real parsers), or "" when it cannot run.
    std::string helper(const std::string &command)
    {
        std::string full = "cd '" + dir.string() + "' && " + command;
        std::FILE *p = popen(full.c_str(), "r");
        if (p == nullptr)
            return "";
        std::string out;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        pclose(p);
        return out;
    }
};

// The project's examples folder, beside which the manual pages lie.
inline std::string examples()
{
    return env_or("MURVELIN_EXAMPLES", MURVELIN_EXAMPLES_DEFAULT);
}

inline const std::string e1 = "162, Byte, Tue Dec 22 14:22:44 2026";
inline const std::string e2 = "174, Byte, Tue Dec 22 14:30:01 2026";
inline const std::string e3 = "170, Byte, Wed Dec 23 09:05:00 2026";

inline const std::string csv_head = "line,date,bytes,change\r\n";
inline const std::string r1 = "1,2026-12-22T14:22:44,162,\r\n";

inline std::string skipped(const std::string &name, int line)
{
    return "murvelin-verlauf: " + name + ":" + std::to_string(line) +
           ": keine Logzeile\n";
}

// The messages for lines 1 to n.
inline std::string skipped_lines(const std::string &name, int n)
{
    std::string all;
    for (int line = 1; line <= n; ++line)
        all += skipped(name, line);
    return all;
}

// A sound HEX image of total data bytes from address 0, in records of up
// to 255 bytes, and its end record: murvelin's sum of the length fields
// and the image's data bytes are both total.
inline std::string hex_of(unsigned total)
{
    std::string text;
    for (unsigned at = 0; at < total; at += 255) {
        unsigned n = total - at < 255 ? total - at : 255;
        text += hex_record_text(0, at, std::vector<unsigned>(n, 0x5A), 0, "\n");
    }
    return text + ":00000001FF\n";
}
// Whether line is an entry of total, dated by the clock ("now").
inline bool fresh_entry(const std::string &line, const std::string &total)
{
    static const std::regex entry(
        "([0-9]+), Byte, (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 1-3]"
        "[0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}");
    std::smatch m;
    return std::regex_match(line, m, entry) && m[1] == total;
}

inline std::vector<std::string> log_lines(const std::string &log)
{
    std::vector<std::string> l;
    std::string end = eol("\n");
    for (size_t at = 0, next; at < log.size(); at = next + end.size()) {
        next = log.find(end, at);
        if (next == std::string::npos) {
            l.push_back(log.substr(at) + "<no line end>");
            break;
        }
        l.push_back(log.substr(at, next - at));
    }
    return l;
}

inline void verlauf::expect_one_entry_each(
    std::initializer_list<std::pair<const char *, const char *>> logs)
{
    for (const auto &[log, total] : logs) {
        std::vector<std::string> lines = log_lines(get(log));
        ASSERT_EQ(lines.size(), 1u) << log;
        EXPECT_TRUE(fresh_entry(lines[0], total)) << log << ": " << lines[0];
    }
}

// Whether text is a whole chart (xmllint checks it in the chart test).
inline bool whole_chart(const std::string &text)
{
    return text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0) ==
               0 &&
           text.size() > 1000 &&
           text.compare(text.size() - 7, 7, "</svg>\n") == 0;
}

#endif
