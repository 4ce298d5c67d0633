/*
 * Puts the transport settings and the command into one argument vector, runs it, and tells when
 * git could not start or ran past its deadline. A bound holds a point in time, not a duration, so
 * several calls given the same one share what is left of it. The helpers after it cut git's output
 * into ids and lines.
 */
#include "verlauf/git/git_call.h"

#include <cerrno>

#include "platform/tell.h"
#include "verlauf/tell/message.h"

namespace murvelin {

remote_bound bound_of(unsigned seconds)
{
    return {steady::now() + std::chrono::seconds(seconds), seconds};
}

program_result git(std::vector<std::string> args, const std::string &input,
                   child_errors errors, bool tell_missing,
                   const remote_bound *bound)
{
    unsigned ms = 0;
    if (bound != nullptr) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        bound->until - steady::now())
                        .count();
        // A deadline already past becomes 1 ms, because 0 is what a call without a bound passes:
        // 1500 left stays 1500, -20 gives 1.
        ms = left > 1 ? static_cast<unsigned>(left) : 1;
    }
    // Read before the settings go in front, after which args[0] is "git"; args must hold at least
    // the command.
    std::string command = "git " + args[0];
    if (errors == child_errors::hidden &&
        (args[0] == "fetch" || args[0] == "ls-remote"))
        errors = child_errors::shown;
    // Only the transports of the remotes we accept, also where a remote's
    // name stands for a URL in the repository's configuration: never a
    // helper that runs a command of the remote's choosing (ext::, fd::).
    args.insert(args.begin(),
                {"git", "-c", "protocol.allow=never", "-c",
                 "protocol.file.allow=always", "-c",
                 "protocol.git.allow=always", "-c", "protocol.ssh.allow=always",
                 "-c", "protocol.http.allow=always", "-c",
                 "protocol.https.allow=always"});
    program_result r = run_program({std::move(args), input, errors, ms});
    if (r.timed_out)
        say<word::git_over_deadline>(command.c_str(), bound->seconds);
    // With tell_missing off, a missing git goes untold, and the caller sees it only in the result.
    if (r.status < 0 && r.error == ENOENT && tell_missing)
        say<word::git_missing>();
    else if (r.status < 0 && r.error != ENOENT)
        say<word::git_cause>(cause_text(r.error));
    return r;
}

std::string trimmed(const std::string &s)
{
    std::size_t from = s.find_first_not_of("\r\n");
    std::size_t to = s.find_last_not_of("\r\n");
    return from == std::string::npos ? "" : s.substr(from, to - from + 1);
}

std::string short_id(const std::string &id)
{
    return id.substr(0, 7);
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    // "a\n\nb\n" gives "a", "" and "b": empty lines count, but a final newline adds none.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

} // namespace murvelin
