// Runs a built program as a user would: real files in a fresh folder, the
// exact bytes of standard output, standard error and the files it writes.
//
// MURVELIN_LAUNCHER  optional command that runs it (wine for a .exe)
// MURVELIN_CRLF      "1" when the program writes text with CR LF line ends
// MURVELIN_DATA      folder of the fixture files (default: tests/data)
#ifndef MURVELIN_RUN_PROGRAM_H
#define MURVELIN_RUN_PROGRAM_H

#include "text_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

inline std::string env_or(const char *name, const char *fallback)
{
    const char *v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

inline bool crlf()
{
    return env_or("MURVELIN_CRLF", "") == "1";
}
inline bool launched()
{
    return !env_or("MURVELIN_LAUNCHER", "").empty();
}

// A path in a folder as the program names it on this platform: a Windows
// program (which CRLF line ends mark) joins folders with backslashes.
inline std::string native(std::string path)
{
    if (crlf())
        for (char &c : path)
            if (c == '/')
                c = '\\';
    return path;
}

// Text as the program writes it on this platform.
inline std::string eol(const std::string &s)
{
    if (!crlf())
        return s;
    std::string r;
    for (char c : s) {
        if (c == '\n')
            r += '\r';
        r += c;
    }
    return r;
}

inline std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// How the program meets its environment.
struct launch {
    bool std_closed = false;      // descriptors 0 and 2 closed, as <&- 2>&-
    bool out_closed = false;      // descriptor 1 closed, as >&-
    bool reader_gone = false;     // output and errors to a pipe nobody reads
    bool out_reader_gone = false; // output alone to such a pipe, as | head
    bool merged = false;          // errors into the output file, as 2>&1
    bool out_full = false;        // output to /dev/full
    rlim_t file_size = 0;         // RLIMIT_FSIZE in bytes; 0 for none
    std::string input;            // standard input from this file of the folder
    uid_t user = 0;               // run as this user (from root), 0 for as is
    const char *language = nullptr; // MURVELIN_SPRACHE; unset where nullptr
};

struct run_result {
    std::string out, err;
    int status = -1;
};

class program_run : public testing::Test {
  protected:
    std::string program; // set by the test's SetUp
    fs::path dir;        // the folder the program runs in
    fs::path cap;        // its captured output, kept outside that folder
    std::atomic<int> runs{0};

    void SetUp() override
    {
        ASSERT_FALSE(program.empty());
        setenv("TZ", "UTC0", 1);
        std::string tmpl =
            (fs::temp_directory_path() / "murvelin-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        cap = tmpl;
        dir = cap / "work";
        fs::create_directory(dir);
    }

    void TearDown() override { fs::remove_all(cap); }

    // A file of the given bytes, its folders made as needed.
    void put(const std::string &name, const std::string &content)
    {
        fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }

    void put_folder(const std::string &name)
    {
        fs::create_directories(dir / name);
    }

    // A copy of a file of tests/data.
    void put_fixture(const std::string &name, const std::string &fixture)
    {
        put(name,
            slurp(fs::path(env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT)) /
                  fixture));
    }

    std::string get(const std::string &name) { return slurp(dir / name); }

    std::set<std::string> files()
    {
        std::set<std::string> names;
        for (const auto &e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }

    // The program where another user may run it: the checkout may lie in
    // a folder only its owner may enter (mktemp -d, /root).
    std::string runnable_copy()
    {
        fs::path bin = cap / "bin";
        fs::path copy = bin / fs::path(program).filename();
        if (!fs::exists(copy)) {
            fs::create_directories(bin);
            fs::copy_file(program, copy);
            fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec |
                                      fs::perms::others_read |
                                      fs::perms::others_exec);
            fs::permissions(bin, fs::perms::owner_all | fs::perms::others_exec);
            fs::permissions(cap, fs::perms::others_exec, fs::perm_options::add);
        }
        return copy.string();
    }

    // Starts the program in the folder, standard input from /dev/null.
    pid_t start(const std::vector<std::string> &args, int n,
                const launch &how = {})
    {
        std::vector<std::string> words;
        if (launched())
            words.push_back(env_or("MURVELIN_LAUNCHER", ""));
        words.push_back(how.user != 0 && !launched() ? runnable_copy()
                                                     : program);
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::string out = (cap / ("out" + std::to_string(n))).string();
        std::string err = (cap / ("err" + std::to_string(n))).string();
        std::string work = dir.string();
        std::string input =
            how.input.empty() ? "/dev/null" : (dir / how.input).string();
        // The environment as the tests run in, but for the language: the
        // test's own, not one the caller's shell exported.
        std::vector<std::string> vars;
        for (char **v = environ; *v != nullptr; ++v)
            if (std::strncmp(*v, "MURVELIN_SPRACHE=", 17) != 0)
                vars.emplace_back(*v);
        if (how.language != nullptr)
            vars.push_back(std::string("MURVELIN_SPRACHE=") + how.language);
        std::vector<char *> envp;
        for (auto &v : vars)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        pid_t pid = fork();
        if (pid == 0) { // only async-signal-safe calls until exec
            // The faults under test kill a process that keeps the defaults.
            signal(SIGPIPE, SIG_DFL);
            signal(SIGXFSZ, SIG_DFL);
            int in = open(input.c_str(), O_RDONLY);
            int o = open(how.out_full ? "/dev/full" : out.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int p[2];
            if (in < 0 || o < 0 || e < 0 || pipe(p) != 0 ||
                chdir(work.c_str()) != 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 ||
                dup2(how.merged ? o : e, 2) < 0)
                _exit(126);
            if (how.reader_gone &&
                (close(p[0]) != 0 || dup2(p[1], 1) < 0 || dup2(p[1], 2) < 0))
                _exit(126);
            if (how.out_reader_gone && (close(p[0]) != 0 || dup2(p[1], 1) < 0))
                _exit(126);
            for (int fd : {in, o, e, p[0], p[1]})
                if (fd > 2)
                    close(fd);
            if (how.std_closed && (close(0) != 0 || close(2) != 0))
                _exit(126);
            if (how.out_closed && close(1) != 0)
                _exit(126);
            if (how.user != 0 &&
                (setgid(how.user) != 0 || setuid(how.user) != 0))
                _exit(126);
            if (how.file_size != 0) {
                struct rlimit lim = {how.file_size, how.file_size};
                if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
                    _exit(126);
            }
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        return pid;
    }

    run_result finish(pid_t pid, int n)
    {
        run_result r;
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            r.status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            r.status = 128 + WTERMSIG(status); // as the shell shows it
        r.out = slurp(cap / ("out" + std::to_string(n)));
        r.err = slurp(cap / ("err" + std::to_string(n)));
        return r;
    }

    run_result run(const std::vector<std::string> &args, const launch &how = {})
    {
        for (int attempt = 1;; ++attempt) {
            int n = runs++;
            run_result r = finish(start(args, n, how), n);
            // Wine under load now and then fails to start a process: status
            // 1 before the program wrote a byte, which the programs never
            // do themselves. Such a run did nothing and is started again.
            bool not_started =
                launched() && r.status == 1 && r.out.empty() && r.err.empty();
            if (!not_started || attempt == 3)
                return r;
        }
    }
};

#endif
