// The stack's bound per root of a program, for the runs in a simulator
// (tests/scripts/stack_runs.py): the library's answer with the notes a
// target file would give, one line per root.
//
// usage: stack_runs_bound FIRMWARE.elf [FILE.ci|FILE.su]...
//            [--indirekt CALLER=CALLEE]... [--rekursion NAME=FRAMES]...
//            [--dynamisch NAME=BYTES]... [--wurzel NAME]...
// prints "ROOT BYTES sicher|unsicher PATH", PATH "main:16 > ^leaf:8" (a
// tail call with '^'); status 2 where a file cannot be read.
#include "elf/elf_file.h"
#include "elf_text.h"
#include "stack/call_info.h"
#include "stack/stack_program.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace murvelin;

namespace {

// Returns 2 so that main can report and leave in one statement; bad usage and bad notes end with
// this status too, not only unreadable files.
int fail(const std::string &what)
{
    std::fprintf(stderr, "stack_runs_bound: %s\n", what.c_str());
    return 2;
}

// The size test has to come first: for a shorter s the unsigned subtraction would wrap and substr
// would throw.
bool ends_with(std::string_view s, std::string_view end)
{
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// One option as text: kind is its name without the dashes, left and right the sides of the '='. It
// stays text until the program is built, since names can only be matched against that.
struct note {
    std::string kind, left, right;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return fail("usage: stack_runs_bound FIRMWARE.elf [FILE]...");
    std::string elf = file_text(argv[1]), why;
    // file_text gives an empty string for a file it cannot open, so an empty file is refused the
    // same way.
    if (elf.empty())
        return fail(std::string(argv[1]) + ": not readable");
    call_info ci;
    std::vector<su_line> su;
    std::vector<note> notes_given;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // As the last word, --wurzel has no name to take and falls through to the next branch,
        // which refuses it for want of a value.
        if (a == "--wurzel" && i + 1 < argc) {
            notes_given.push_back({"wurzel", argv[++i], ""});
            continue;
        }
        if (a.rfind("--", 0) == 0) {
            std::string v = i + 1 < argc ? argv[++i] : "";
            // Splits at the first '=': "--rekursion f=3" becomes {"rekursion", "f", "3"}. The kind
            // is not checked yet.
            std::size_t eq = v.find('=');
            if (eq == std::string::npos)
                return fail(a + " needs NAME=VALUE");
            notes_given.push_back(
                {a.substr(2), v.substr(0, eq), v.substr(eq + 1)});
            continue;
        }
        std::string text = file_text(a);
        bool ok = ends_with(a, ".ci")   ? read_call_info(text, ci, why)
                  : ends_with(a, ".su") ? read_stack_usage(text, su, why)
                                        : (why = "neither .ci nor .su", false);
        if (!ok)
            return fail(a + ": " + why);
    }
    // src points into elf rather than copying it, so elf must stay alive and unchanged while src
    // is read.
    elf_source src = source_of(elf);
    elf_file e;
    stack_program p;
    if (!read_elf(src, e, why) || !build_program(src, e, ci, su, p, why))
        return fail(std::string(argv[1]) + ": " + why);

    stack_notes notes;
    for (const note &n : notes_given) {
        std::vector<std::size_t> left = matching(p, n.left);
        if (left.empty())
            return fail("no function " + n.left);
        if (n.kind == "wurzel") {
            notes.roots.insert(notes.roots.end(), left.begin(), left.end());
            continue;
        }
        if (n.kind == "indirekt") {
            std::vector<std::size_t> right = matching(p, n.right);
            if (right.empty())
                return fail("no function " + n.right);
            // Each caller is paired with each callee: two matches left and three right give six
            // pairs.
            for (std::size_t f : left)
                for (std::size_t t : right)
                    notes.indirect.emplace_back(f, t);
            continue;
        }
        char *end = nullptr;
        std::uint64_t v = std::strtoull(n.right.c_str(), &end, 10);
        // An empty value needs its own test, because strtoull would leave end on the terminating
        // zero as if all had been read.
        if (n.right.empty() || *end != '\0')
            return fail("--" + n.kind + " " + n.left + ": not a number");
        for (std::size_t f : left) {
            if (n.kind == "rekursion")
                notes.depth.emplace_back(f, v);
            else if (n.kind == "dynamisch")
                notes.dynamic.emplace_back(f, v);
            else
                return fail("unknown option --" + n.kind);
        }
    }

    for (const root_bound &b : bound_stack(p, notes)) {
        std::string path;
        for (const path_step &s : b.path)
            path += (path.empty() ? "" : " > ") +
                    std::string(s.tail ? "^" : "") + p.fns[s.fn].name + ":" +
                    std::to_string(s.frame);
        std::printf("%s %llu %s %s\n", p.fns[b.fn].name.c_str(),
                    static_cast<unsigned long long>(b.bytes),
                    b.certain ? "sicher" : "unsicher", path.c_str());
    }
    // An "unsicher" bound still exits with 0; callers must read the word in the line.
    return 0;
}
