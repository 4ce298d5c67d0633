#include "verlauf/record/stack_build.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <set>
#include <string_view>
#include <system_error>

#include "elf/elf_file.h"
#include "platform/platform.h"
#include "stack/call_info.h"
#include "stack/stack_program.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

namespace fs = std::filesystem;

// GCC writes one of each per object file: anything larger is not one.
constexpr std::int64_t largest_file = std::int64_t{256} << 20;

bool read_whole(const std::string &name, std::string &text)
{
    int err = 0;
    std::FILE *fp = open_to_read(name.c_str(), "rb", err);
    if (fp == nullptr) {
        say_cause(name.c_str(), err);
        return false;
    }
    std::int64_t size = regular_size(fp);
    bool ok = size >= 0 && size <= largest_file;
    if (size > largest_file)
        say<word::stk_too_large>(name.c_str());
    if (ok) {
        text.resize(static_cast<std::size_t>(size));
        ok = read_all_at(fp, text.data(), text.size(), 0, err);
        if (!ok)
            say_cause(name.c_str(), err != 0 ? err : EIO);
    } else if (size < 0) {
        say_cause(name.c_str(), EISDIR);
    }
    std::fclose(fp);
    return ok;
}

bool ends_with(const std::string &s, const char *end)
{
    std::size_t n = std::char_traits<char>::length(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// A .ci or .su file's text parsed into ci or su; false with why.
bool parse_file(const std::string &name, std::string_view text, call_info &ci,
                std::vector<su_line> &su, std::string &why)
{
    return ends_with(name, ".ci") ? read_call_info(text, ci, why)
                                  : read_stack_usage(text, su, why);
}

// One file read and parsed on a worker, or marked to be read again in
// the files' order, telling why it failed.
struct stack_part {
    call_info ci;
    std::vector<su_line> su;
    bool again = false;
};

struct stack_work {
    const std::vector<std::string> &files;
    std::vector<stack_part> parts;
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> thrown; // one slot a worker
};

// read_whole without a word: false for anything it would tell.
bool quiet_read(const std::string &name, std::string &text)
{
    int err = 0;
    std::FILE *fp = open_to_read(name.c_str(), "rb", err);
    if (fp == nullptr)
        return false;
    std::int64_t size = regular_size(fp);
    bool ok = size >= 0 && size <= largest_file;
    if (ok) {
        text.resize(static_cast<std::size_t>(size));
        ok = read_all_at(fp, text.data(), text.size(), 0, err);
    }
    std::fclose(fp);
    return ok;
}

void stack_worker(unsigned k, void *arg)
{
    auto &w = *static_cast<stack_work *>(arg);
    // An exception must not leave a thread: it ends the run on the
    // calling thread, as without threads.
    try {
        std::string text;
        std::string why;
        for (std::size_t i = 0; (i = w.next++) < w.files.size();) {
            stack_part &p = w.parts[i];
            p.again = !quiet_read(w.files[i], text) ||
                      !parse_file(w.files[i], text, p.ci, p.su, why);
        }
    } catch (...) {
        w.thrown[k] = std::current_exception();
        w.next = w.files.size(); // the others stop at their next file
    }
}

// The files parsed on up to one thread a core and joined in their order,
// into ci and su; the first that fails told, in that order, as one thread
// would.
bool read_files(const std::vector<std::string> &files, call_info &ci,
                std::vector<su_line> &su)
{
    stack_work w{files, std::vector<stack_part>(files.size()), {}, {}};
    auto threads = static_cast<unsigned>(
        std::min<std::size_t>({files.size(), usable_cores(), 64}));
    if (threads != 0) {
        w.thrown.assign(threads, nullptr);
        run_parallel(threads, stack_worker, &w);
        for (const std::exception_ptr &e : w.thrown)
            if (e)
                std::rethrow_exception(e);
    }
    std::string text;
    std::string why;
    for (std::size_t i = 0; i < files.size(); ++i) {
        stack_part &p = w.parts[i];
        if (p.again) {
            p = stack_part{};
            if (!read_whole(files[i], text))
                return false;
            if (!parse_file(files[i], text, p.ci, p.su, why)) {
                say<word::stk_file>(files[i].c_str(), why.c_str());
                return false;
            }
        }
        std::move(p.ci.nodes.begin(), p.ci.nodes.end(),
                  std::back_inserter(ci.nodes));
        std::move(p.ci.edges.begin(), p.ci.edges.end(),
                  std::back_inserter(ci.edges));
        std::move(p.su.begin(), p.su.end(), std::back_inserter(su));
        p = stack_part{};
    }
    return true;
}

bool read_from(void *arg, std::uint64_t at, void *to, std::size_t n)
{
    int err = 0;
    return read_all_at(static_cast<std::FILE *>(arg), to, n, at, err);
}

// The program of the ELF file: its code is read where a function has no
// file of GCC's, so the file stays open until the program is built.
bool read_program(const char *name, const call_info &ci,
                  const std::vector<su_line> &su, stack_program &out,
                  std::uint16_t &machine, std::uint64_t &frame)
{
    int err = 0;
    std::FILE *fp = open_to_read(name, "rb", err);
    if (fp == nullptr) {
        say_cause(name, err);
        return false;
    }
    std::int64_t size = regular_size(fp);
    std::string why;
    elf_source src{static_cast<std::uint64_t>(size < 0 ? 0 : size), read_from,
                   fp};
    elf_file e;
    bool ok = size >= 0 && read_elf(src, e, why) &&
              build_program(src, e, ci, su, out, why);
    if (ok)
        frame = exception_frame(src, e);
    std::fclose(fp);
    if (!ok)
        say<word::stk_elf>(name, size < 0 ? cause_text(EISDIR) : why.c_str());
    machine = e.machine;
    return ok;
}

// The functions a declared name means; none is told, with the key
// (key.NAME) that names it.
bool find(const stack_program &p, const stack_declared &d, const char *elf,
          const char *key, const std::string &name,
          std::vector<std::size_t> &out)
{
    out = matching(p, name);
    if (out.empty())
        say<word::stk_no_function>(d.where.c_str(), key, name.c_str(), elf);
    return !out.empty();
}

// The functions of each level, each an entry point of its own.
bool declare_levels(const stack_program &p, const stack_declared &d,
                    const char *elf, stack_notes &notes,
                    std::vector<std::vector<std::size_t>> &levels)
{
    const char *key = d.german ? "ebenen" : "levels";
    std::vector<unsigned> level_of(p.fns.size(), 0); // 1 up, 0 for none
    std::vector<std::size_t> found;
    for (std::size_t l = 0; l < d.levels.size(); ++l) {
        levels.emplace_back();
        for (const std::string &name : d.levels[l]) {
            if (!find(p, d, elf, key, name, found))
                return false;
            for (std::size_t f : found) {
                auto number = static_cast<unsigned>(l + 1);
                if (level_of[f] == number)
                    continue;
                if (level_of[f] != 0) {
                    say<word::stk_level_twice>(d.where.c_str(), key,
                                               p.fns[f].name.c_str(),
                                               level_of[f], number);
                    return false;
                }
                level_of[f] = number;
                levels.back().push_back(f);
                notes.roots.push_back(f);
            }
        }
    }
    return true;
}

// The target file's declarations as notes, by function index.
bool declare(const stack_program &p, const stack_declared &d, const char *elf,
             stack_notes &notes)
{
    const char *roots = d.german ? "wurzeln" : "roots";
    std::vector<std::size_t> found;
    for (const std::string &name : d.roots) {
        if (!find(p, d, elf, roots, name, found))
            return false;
        notes.roots.insert(notes.roots.end(), found.begin(), found.end());
    }
    std::string key = d.german ? "indirekt" : "indirect";
    for (const auto &[caller, callees] : d.indirect) {
        std::string at = key;
        at += ".";
        at += caller;
        std::vector<std::size_t> from;
        if (!find(p, d, elf, key.c_str(), caller, from))
            return false;
        for (const std::string &callee : callees) {
            if (!find(p, d, elf, at.c_str(), callee, found))
                return false;
            for (std::size_t f : from)
                for (std::size_t t : found)
                    notes.indirect.emplace_back(f, t);
        }
    }
    struct {
        const char *de, *en;
        const std::vector<std::pair<std::string, std::uint64_t>> &given;
        std::vector<std::pair<std::size_t, std::uint64_t>> &into;
    } sized[] = {{"rekursion", "recursion", d.recursion, notes.depth},
                 {"dynamisch", "dynamic", d.dynamic, notes.dynamic},
                 {"rahmen", "frames", d.frames, notes.frames}};
    for (auto &s : sized)
        for (const auto &[name, n] : s.given) {
            if (!find(p, d, elf, d.german ? s.de : s.en, name, found))
                return false;
            for (std::size_t f : found)
                s.into.emplace_back(f, n);
        }
    return true;
}

} // namespace

bool stack_files(const char *folder, std::vector<std::string> &out)
{
    std::error_code ec;
    const fs::path root = fs::u8path(folder); // UTF-8 on every system
    if (!fs::is_directory(root, ec)) {
        if (ec && ec != std::errc::no_such_file_or_directory)
            say<word::stk_folder>(folder, ec.message().c_str());
        else if (fs::exists(root, ec))
            say<word::stk_not_folder>(folder);
        else
            say<word::stk_folder>(folder, cause_text(ENOENT));
        return false;
    }
    // Links to folders are not followed: a loop of them ends no walk.
    std::set<std::string> ci;
    std::set<std::string> su;
    fs::recursive_directory_iterator it(
        root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        // As the user writes a path, in UTF-8 on every system.
        std::string p = it->path().generic_u8string();
        if (ends_with(p, ".ci"))
            ci.insert(p);
        else if (ends_with(p, ".su"))
            su.insert(p);
    }
    if (ec) {
        say<word::stk_folder>(folder, ec.message().c_str());
        return false;
    }
    for (const std::string &s : su)
        if (ci.count(s.substr(0, s.size() - 3) + ".ci") == 0)
            ci.insert(s);
    out.insert(out.end(), ci.begin(), ci.end());
    return true;
}

bool read_stack(const stack_request &r, stack_result &out)
{
    std::vector<std::string> files;
    for (const char *f : r.folders)
        if (!stack_files(f, files))
            return false;
    call_info ci;
    std::vector<su_line> su;
    if (!read_files(files, ci, su))
        return false;
    out.files = files.size();
    std::uint16_t machine = 0;
    std::uint64_t frame = 0;
    if (!read_program(r.elf, ci, su, out.program, machine, frame))
        return false;
    stack_notes notes;
    for (const char *name : r.roots) {
        std::vector<std::size_t> found = matching(out.program, name);
        if (found.empty()) {
            say<word::stk_no_root>(name, r.elf);
            return false;
        }
        notes.roots.insert(notes.roots.end(), found.begin(), found.end());
    }
    std::vector<std::vector<std::size_t>> levels;
    if (!declare(out.program, r.declared, r.elf, notes) ||
        !declare_levels(out.program, r.declared, r.elf, notes, levels))
        return false;
    out.roots = bound_stack(out.program, notes);
    out.worst = worst_of(
        out.program, out.roots, machine,
        r.declared.exception_frame ? *r.declared.exception_frame : frame,
        levels);
    out.level_names = r.declared.levels;
    return true;
}

} // namespace murvelin
