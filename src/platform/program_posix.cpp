#include "platform/program.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

int spawn(const program_call &c, const int in[2], const int out[2], pid_t &pid)
{
    std::vector<char *> argv;
    argv.reserve(c.args.size() + 1);
    for (const std::string &a : c.args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acts;
    int err = posix_spawn_file_actions_init(&acts);
    if (err != 0)
        return err;
    err = plan_descriptors(acts, in, out, c.errors);
    if (err == 0)
        err = posix_spawnp(&pid, argv[0], &acts, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acts);
    return err;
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
    char block[16384];
    for (;;) {
        ssize_t n = read(out[0], block, sizeof block);
        if (n > 0)
            r.out.append(block, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}
