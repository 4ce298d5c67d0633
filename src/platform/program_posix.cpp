#include "platform/program.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace murvelin {

namespace {

// The child's descriptors: input from in, output (and errors where kept)
// to out. Every step is checked; the first failure is the result.
int plan_descriptors(posix_spawn_file_actions_t &acts, const int in[2],
                     const int out[2], child_errors errors)
{
    int err = posix_spawn_file_actions_adddup2(&acts, in[0], 0);
    if (err == 0)
        err = posix_spawn_file_actions_adddup2(&acts, out[1], 1);
    if (err == 0 && errors == child_errors::kept)
        err = posix_spawn_file_actions_adddup2(&acts, out[1], 2);
    if (err == 0 && errors == child_errors::hidden)
        err = posix_spawn_file_actions_addopen(&acts, 2, "/dev/null", O_WRONLY,
                                               0);
    for (int fd : {in[0], in[1], out[0], out[1]})
        if (err == 0)
            err = posix_spawn_file_actions_addclose(&acts, fd);
    return err;
}

// Starts argv[0] from PATH with the descriptors plan(acts) sets up, in a
// process group of its own where asked (so that all it started can be
// ended with it). Every step is checked; the first failure is the result.
template <class F>
int start(char *const argv[], char *const envp[], bool own_group, F plan,
          pid_t &pid)
{
    posix_spawn_file_actions_t acts;
    int err = posix_spawn_file_actions_init(&acts);
    if (err != 0)
        return err;
    posix_spawnattr_t attr;
    err = posix_spawnattr_init(&attr);
    if (err != 0) {
        posix_spawn_file_actions_destroy(&acts);
        return err;
    }
    if (own_group)
        err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    if (err == 0 && own_group)
        err = posix_spawnattr_setpgroup(&attr, 0);
    if (err == 0)
        err = plan(acts);
    if (err == 0)
        err = posix_spawnp(&pid, argv[0], &acts, &attr, argv, envp);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&acts);
    return err;
}

int spawn(const program_call &c, const int in[2], const int out[2], pid_t &pid)
{
    std::vector<char *> argv;
    argv.reserve(c.args.size() + 1);
    for (const std::string &a : c.args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // A program with a deadline leads a process group of its own.
    return start(
        argv.data(), environ, c.deadline_ms != 0,
        [&](posix_spawn_file_actions_t &acts) {
            return plan_descriptors(acts, in, out, c.errors);
        },
        pid);
}

using clock = std::chrono::steady_clock;

// The output read until it ends or the deadline passes (false then).
bool read_until(int fd, unsigned deadline_ms, std::string &out)
{
    clock::time_point until =
        clock::now() + std::chrono::milliseconds(deadline_ms);
    char block[16384];
    for (;;) {
        int wait = -1;
        if (deadline_ms != 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - clock::now())
                            .count();
            if (left <= 0)
                return false;
            wait = static_cast<int>(left) + 1;
        }
        pollfd p{fd, POLLIN, 0};
        int k = poll(&p, 1, wait);
        if (k == -1 && errno == EINTR)
            continue;
        if (k == 0)
            continue; // the deadline, asked again above
        ssize_t n = k == -1 ? -1 : read(fd, block, sizeof block);
        if (n > 0)
            out.append(block, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            return true;
    }
}

// The program's group ended: asked first (git removes its lock files),
// then, a second later, killed with whatever it left running; killed
// again while any of it is left (a child forked as the first signal came).
int end_group(pid_t pid)
{
    kill(-pid, SIGTERM);
    int status = 0;
    bool reaped = false;
    struct timespec pause {};
    pause.tv_nsec = 20L * 1000 * 1000;
    for (int i = 0; i < 50 && !reaped; ++i) {
        pid_t got = waitpid(pid, &status, WNOHANG);
        reaped = got == pid || (got == -1 && errno != EINTR);
        if (!reaped)
            nanosleep(&pause, nullptr);
    }
    for (int i = 0; i < 50 && kill(-pid, SIGKILL) == 0; ++i)
        nanosleep(&pause, nullptr);
    while (!reaped && waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    return status;
}

void close_both(const int p[2])
{
    close(p[0]);
    close(p[1]);
}

} // namespace

program_result run_program(const program_call &c)
{
    program_result r;
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        r.error = errno;
        return r;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        r.error = errno;
        close_both(in);
        return r;
    }
    pid_t pid = 0;
    r.error = spawn(c, in, out, pid);
    close(in[0]);
    close(out[1]);
    if (r.error != 0) {
        close(in[1]);
        close(out[0]);
        return r;
    }
    // The input is small (a note); the program reads it before it writes.
    for (std::size_t done = 0; done < c.input.size();) {
        ssize_t w = write(in[1], c.input.data() + done, c.input.size() - done);
        if (w > 0)
            done += static_cast<std::size_t>(w);
        else if (w == -1 && errno != EINTR)
            break;
    }
    close(in[1]);
    r.timed_out = !read_until(out[0], c.deadline_ms, r.out);
    close(out[0]);
    int status = 0;
    if (r.timed_out)
        status = end_group(pid);
    else
        while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

namespace {

// This program's environment with the call's changes: unset ones left
// out, set ones replaced.
std::vector<std::string> environment_of(const shell_call &c)
{
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        const char *eq = std::strchr(*e, '=');
        std::string name(*e, eq != nullptr ? static_cast<std::size_t>(eq - *e)
                                           : std::strlen(*e));
        bool drop = false;
        for (const std::string &u : c.unset)
            drop = drop || u == name;
        for (const auto &s : c.set)
            drop = drop || s.first == name;
        if (!drop)
            env.emplace_back(*e);
    }
    for (const auto &s : c.set)
        env.push_back(s.first + "=" + s.second);
    return env;
}

int spawn_shell(const shell_call &c, int out, pid_t &pid)
{
    std::vector<std::string> env = environment_of(c);
    std::vector<char *> envp;
    envp.reserve(env.size() + 1);
    for (std::string &e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string sh = "sh";
    std::string dash_c = "-c";
    std::string command = c.command;
    char *argv[] = {&sh[0], &dash_c[0], &command[0], nullptr};
    // Its own process group: a terminal's Ctrl-C reaches this program,
    // which ends the build with all it started, and the deadline can.
    return start(
        argv, envp.data(), true,
        [&](posix_spawn_file_actions_t &acts) {
            int err = posix_spawn_file_actions_addopen(&acts, 0, "/dev/null",
                                                       O_RDONLY, 0);
            if (err == 0)
                err = posix_spawn_file_actions_adddup2(&acts, out, 1);
            if (err == 0)
                err = posix_spawn_file_actions_adddup2(&acts, out, 2);
            if (err == 0)
                err = posix_spawn_file_actions_addchdir_np(&acts,
                                                           c.folder.c_str());
            return err;
        },
        pid);
}

// The watcher of a build: a shell that waits on a pipe whose other end
// only this program holds. The pipe ends when this program does, a kill
// included, and the watcher then ends the build's group as end_group
// would; while the build runs to its end here, the watcher is killed
// first. Its own group: a terminal's Ctrl-C leaves it to this program.
const char watcher_script[] = "read -r _; kill -TERM -\"$1\" 2>/dev/null; "
                              "sleep 1; kill -KILL -\"$1\" 2>/dev/null";

int spawn_watcher(pid_t build, int from, pid_t &pid)
{
    std::string sh = "sh";
    std::string dash_c = "-c";
    std::string script = watcher_script;
    std::string group = std::to_string(build);
    char *argv[] = {&sh[0], &dash_c[0], &script[0], &sh[0], &group[0], nullptr};
    return start(
        argv, environ, true,
        [&](posix_spawn_file_actions_t &acts) {
            int err = posix_spawn_file_actions_adddup2(&acts, from, 0);
            for (int fd : {1, 2})
                if (err == 0)
                    err = posix_spawn_file_actions_addopen(
                        &acts, fd, "/dev/null", O_WRONLY, 0);
            return err;
        },
        pid);
}

// The watcher started for the build pid: its pid and the end of its pipe
// this program holds; false (err the cause) where it could not start.
bool watch_build(pid_t build, pid_t &watcher, int &held, int &err)
{
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) {
        err = errno;
        return false;
    }
    err = spawn_watcher(build, p[0], watcher);
    close(p[0]);
    if (err != 0) {
        close(p[1]);
        return false;
    }
    held = p[1];
    return true;
}

// The watcher ended before its pipe is closed: it never acts on a build
// that ended here.
void end_watcher(pid_t watcher, int held)
{
    kill(watcher, SIGKILL);
    int status = 0;
    while (waitpid(watcher, &status, 0) == -1 && errno == EINTR) {
    }
    close(held);
}

} // namespace

shell_result run_shell(const shell_call &c)
{
    shell_result r;
    int out = open(c.output.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
    if (out == -1) {
        r.error = errno;
        return r;
    }
    pid_t pid = 0;
    r.error = spawn_shell(c, out, pid);
    close(out);
    if (r.error != 0)
        return r;
    // A build no watcher guards would outlive a kill of this program: not
    // run at all.
    pid_t watcher = 0;
    int held = -1;
    if (!watch_build(pid, watcher, held, r.error)) {
        end_group(pid);
        return r;
    }
    clock::time_point until =
        clock::now() + std::chrono::milliseconds(c.deadline_ms);
    // Asked often at first (most commands of a backfill are short), then
    // every 20 ms.
    long pause_ms = 1;
    int status = 0;
    for (;;) {
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid)
            break;
        if (got == -1 && errno != EINTR) {
            status = 0;
            break;
        }
        r.cancelled = c.cancel != nullptr && c.cancel->load() != 0;
        r.timed_out = c.deadline_ms != 0 && clock::now() >= until;
        if (r.cancelled || r.timed_out) {
            status = end_group(pid);
            break;
        }
        struct timespec pause {};
        pause.tv_nsec = pause_ms * 1000 * 1000;
        nanosleep(&pause, nullptr);
        pause_ms = pause_ms < 20 ? pause_ms * 2 : 20;
    }
    end_watcher(watcher, held);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

lock_taken take_lock(const std::string &name, file_lock &l, int &err)
{
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd == -1) {
        err = errno;
        return lock_taken::failed;
    }
    int got;
    while ((got = flock(fd, LOCK_EX | LOCK_NB)) == -1 && errno == EINTR) {
    }
    if (got != 0) {
        err = errno;
        close(fd);
        return err == EWOULDBLOCK ? lock_taken::busy : lock_taken::failed;
    }
    l.handle = fd;
    return lock_taken::held;
}

void release_lock(file_lock &l)
{
    if (l.handle < 0)
        return;
    close(static_cast<int>(l.handle)); // the lock goes with it
    l.handle = -1;
}

} // namespace murvelin
