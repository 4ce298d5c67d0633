/*
 * Gives note readers a shared tally of unreadable lines, which the caller passes to each read_note
 * and finally to tell_more_bad, and a random state that each draw advances, from which work_ref
 * takes its names.
 */
#include "verlauf/git/note_work.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "verlauf/git/git_call.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

constexpr std::uint64_t bad_lines_named = 10;

} // namespace

std::vector<note_line> read_note(const std::string &note,
                                 const std::string &commit, bad_lines &bad)
{
    parsed_note p = parse_note(note);
    for (std::size_t number : p.bad)
        if (++bad.count <= bad_lines_named)
            say<word::git_note_bad_line>(short_id(commit).c_str(), number);
    // A member of a local is not moved by a plain return; without the move the vector would be
    // copied.
    return std::move(p.lines);
}

void tell_more_bad(const bad_lines &bad)
{
    // With a count of 13, read_note has named ten and 3 are left to tell.
    if (bad.count <= bad_lines_named)
        return;
    std::uint64_t more = bad.count - bad_lines_named;
    if (more == 1)
        say<word::git_more_bad_one>();
    else
        say<word::git_more_bad>(more);
}

jitter make_jitter()
{
    int here = 0;
    auto now = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return {now ^ static_cast<std::uint64_t>(
                      reinterpret_cast<std::uintptr_t>(&here)) *
                      0x9E3779B97F4A7C15ULL};
}

unsigned below(jitter &j, unsigned n)
{
    // Each draw replaces the state, so calls sharing j differ; n must not be 0, as it divides
    // below.
    j.state ^= j.state << 13;
    j.state ^= j.state >> 7;
    j.state ^= j.state << 17;
    return static_cast<unsigned>(j.state % n);
}

std::string work_ref(const char *what, jitter &j)
{
    char text[80];
    // Prefix, dash and digits take 44 characters, so beyond 35 characters in what the random
    // digits would be cut off.
    std::snprintf(text, sizeof text, "refs/notes/murvelin.arbeit/%s-%08x%08x",
                  what, below(j, 0xFFFFFFFFU), below(j, 0xFFFFFFFFU));
    return text;
}

} // namespace murvelin
