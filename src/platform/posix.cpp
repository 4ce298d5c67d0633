#include "platform/platform.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murvelin {

namespace {

// A torn entry would glue the next run's entry to it, so it is cut off
// again. If even that fails there is nothing left to try; the caller
// reports the failed write.
void cut_back(int fd, off_t size)
{
    if (ftruncate(fd, size) != 0)
        return;
}

} // namespace

const char line_end[] = "\n";

int open_std_descriptors()
{
    int closed = 0;
    // Going upwards matters: open returns the lowest free number, so the ones below must be filled
    // first. A closed standard output alone gives 1 << 1 = 2.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        closed |= 1 << fd;
        // The lowest free descriptor is fd itself.
        int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null > 2)
            close(null);
    }
    return closed;
}

char **utf8_arguments(int &, char **argv)
{
    return argv;
}

void ignore_file_size_signal()
{
    // The write then fails with EFBIG, which append_whole handles like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
}

void ignore_broken_pipe()
{
    std::signal(SIGPIPE, SIG_IGN);
}

// POSIX streams do no text translation, so there is nothing to switch.
void set_binary(std::FILE *) {}

std::FILE *open_file(const char *name, const char *mode)
{
    return std::fopen(name, mode);
}

bool replaceable(const char *name)
{
    // lstat looks at the link itself, so a symbolic link is not replaceable even where it leads to
    // a regular file. Failures other than ENOENT also count as not replaceable.
    struct stat st;
    if (lstat(name, &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

bool is_separator(char c)
{
    return c == '/';
}

file_kind kind_of(const char *name)
{
    // stat follows links, so a link whose target is gone reads as missing.
    struct stat st;
    if (stat(name, &st) != 0)
        return errno == ENOENT ? file_kind::missing : file_kind::unknown;
    return S_ISREG(st.st_mode)   ? file_kind::regular
           : S_ISDIR(st.st_mode) ? file_kind::folder
                                 : file_kind::other;
}

file_stamp stamp_of(std::FILE *fp)
{
    struct stat st;
    // The default size of -1 is the answer for anything but a regular file, and changed_since then
    // reports no change.
    file_stamp s;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode))
        return s;
    s.size = static_cast<std::int64_t>(st.st_size);
    s.changed_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                   st.st_mtim.tv_nsec;
    return s;
}

bool same_file(const char *a, const char *b)
{
    struct stat sa;
    struct stat sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

file_id file_identity(const char *name)
{
    struct stat st;
    file_id id;
    if (stat(name, &st) != 0)
        return id;
    id.known = true;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.index = static_cast<std::uint64_t>(st.st_ino);
    return id;
}

bool same_file_fd(const char *name, int fd)
{
    struct stat sn;
    struct stat sf;
    if (stat(name, &sn) != 0)
        return false;
    // A descriptor that cannot be examined counts as the same file, the cautious answer. Inode
    // numbers repeat across file systems, so the device must match too.
    return fstat(fd, &sf) != 0 ||
           (sn.st_dev == sf.st_dev && sn.st_ino == sf.st_ino);
}

bool is_directory_fd(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t regular_size(std::FILE *fp)
{
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool seek_file(std::FILE *fp, std::int64_t at)
{
    // fseeko takes an off_t, where fseek's long may be too narrow for a large file.
    return fseeko(fp, static_cast<off_t>(at), SEEK_SET) == 0;
}

// May return fewer bytes than asked; read_all_at loops for the rest. Only an interrupted call is
// repeated here.
long long read_at(std::FILE *fp, void *buf, std::size_t n, std::uint64_t at)
{
    ssize_t k;
    do
        k = pread(fileno(fp), buf, n, static_cast<off_t>(at));
    while (k == -1 && errno == EINTR);
    return k;
}

namespace {

// Where a read of a gone page on this thread jumps to: set by read_mapped
// alone. A signal handler finds nothing but what it can name, so this is
// the one variable of the program outside a function; the thread's own,
// and in the executable's static TLS, which a handler may read.
thread_local sigjmp_buf *gone_page_jump
    __attribute__((tls_model("initial-exec"))) = nullptr;

void on_gone_page(int)
{
    if (gone_page_jump != nullptr)
        siglongjmp(*gone_page_jump, 1);
    // No read of the map: the fault repeats and ends the process as it
    // would have without the handler.
    std::signal(SIGBUS, SIG_DFL);
}

} // namespace

bool with_mapped_file(std::FILE *fp, std::uint64_t size, bool keep,
                      void (*use)(const char *data, void *arg), void *arg)
{
    if (size == 0 || size > SIZE_MAX)
        return false;
    void *p = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ,
                   MAP_SHARED, fileno(fp), 0);
    if (p == MAP_FAILED)
        return false;
    // Not left blocked after the jump out of the handler: sigsetjmp then
    // need not save the mask, which would cost a system call a block.
    struct sigaction gone {};
    gone.sa_handler = on_gone_page;
    gone.sa_flags = SA_NODEFER;
    sigemptyset(&gone.sa_mask);
    struct sigaction was {};
    bool guarded = sigaction(SIGBUS, &gone, &was) == 0;
    if (guarded)
        use(static_cast<const char *>(p), arg);
    if (guarded)
        sigaction(SIGBUS, &was, nullptr);
    if (!keep || !guarded)
        munmap(p, static_cast<std::size_t>(size));
    return guarded;
}

bool read_mapped(void (*scan)(void *arg), void *arg)
{
    sigjmp_buf here;
    sigjmp_buf *outer = gone_page_jump;
    if (sigsetjmp(here, 0) != 0) {
        gone_page_jump = outer;
        return false;
    }
    gone_page_jump = &here;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    scan(arg);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gone_page_jump = outer;
    return true;
}

std::int64_t page_faults()
{
#ifdef RUSAGE_THREAD
    struct rusage use {};
    if (getrusage(RUSAGE_THREAD, &use) == 0)
        return static_cast<std::int64_t>(use.ru_minflt);
#endif
    return -1;
}

unsigned usable_cores()
{
#ifdef __linux__
    cpu_set_t set;
    // The call can fail where the kernel's processor mask is larger than cpu_set_t; the count of
    // online processors then stands in, which ignores affinity.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

namespace {

// What one thread needs to call its share, since pthread_create passes a single pointer. It must
// stay in place until the thread has read it.
struct thread_start {
    void (*work)(unsigned, void *);
    void *arg;
    unsigned i;
};

void *start_thread(void *p)
{
    auto *s = static_cast<thread_start *>(p);
    s->work(s->i, s->arg);
    return nullptr;
}

} // namespace

// The caller does share 0 itself, then joins the others in order. A share whose thread did not
// start runs only in that joining loop, after share 0 has returned, so work must not make one
// share wait for another to make progress.
void run_parallel(unsigned n, void (*work)(unsigned i, void *arg), void *arg)
{
    constexpr unsigned most = 64;
    pthread_t threads[most];
    // These live on this stack frame, which is sound because the started threads are joined before
    // it returns.
    thread_start starts[most];
    bool started[most] = {};
    pthread_attr_t attr;
    bool attr_ok = pthread_attr_init(&attr) == 0;
    // A block of 64 KiB and a little more: no thread needs the default
    // stack of megabytes.
    if (attr_ok)
        pthread_attr_setstacksize(&attr, std::size_t{256} * 1024);
    for (unsigned i = 1; i < n && i < most; ++i) {
        starts[i] = {work, arg, i};
        started[i] = pthread_create(&threads[i], attr_ok ? &attr : nullptr,
                                    start_thread, &starts[i]) == 0;
    }
    work(0, arg);
    for (unsigned i = 1; i < n && i < most; ++i) {
        if (started[i])
            pthread_join(threads[i], nullptr);
        else
            work(i, arg);
    }
    if (attr_ok)
        pthread_attr_destroy(&attr);
}

void spin_pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

void sleep_ms(unsigned ms)
{
    // 1500 ms becomes 1 s and 500000000 ns; tv_nsec has to stay below one second.
    struct timespec t = {static_cast<time_t>(ms / 1000),
                         static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the time left back into t, so after a signal only the remainder is slept.
    while (nanosleep(&t, &t) == -1 && errno == EINTR) {
    }
}

bool is_regular_fd(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int create_beside(const char *name, char tmp[temp_name_size])
{
    const char *slash = std::strrchr(name, '/');
    // The slash is counted in: for out/a.hex folder is 4, and for a bare name 0, which puts the
    // new file in the current folder.
    std::size_t folder = slash != nullptr ? std::size_t(slash - name) + 1 : 0;
    // The short name takes 22 characters and a terminating zero, so 32 leaves room to spare.
    if (folder + 32 > temp_name_size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(tmp, name, folder);
    // Not secret, only unlikely to meet: O_EXCL settles any meeting.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    auto seed = static_cast<std::uint32_t>(now.tv_nsec) ^
                static_cast<std::uint32_t>(getpid()) * 2654435761U;
    // Each attempt derives another name from the seed. Only EEXIST leads to another try, other
    // errors return at once, and after 100 collisions errno is still EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 1664525U + 1013904223U;
        std::snprintf(tmp + folder, temp_name_size - folder,
                      ".murvelin-%08x.tmp", static_cast<unsigned>(seed));
        int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
        if (fd != -1 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Without O_NOFOLLOW a link is followed and its target is emptied, unlike in create_beside.
int open_through(const char *name)
{
    return open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

std::FILE *write_stream(int fd)
{
    std::FILE *fp = fdopen(fd, "wb");
    // The stream was to own fd, so on failure it is closed here and the caller must not close it
    // again.
    if (fp == nullptr)
        close(fd);
    return fp;
}

bool replace_file(const char *from, const char *to)
{
    // rename swaps the name in one step, so others see the old file or the new one. Both names
    // must be on one file system.
    return std::rename(from, to) == 0;
}

bool remove_file(const char *name)
{
    return unlink(name) == 0;
}

bool working_folder(char *to, std::size_t n)
{
    return getcwd(to, n) != nullptr;
}

void clear_screen()
{
    if (isatty(fileno(stdout)) != 0)
        std::fputs("\x1b[H\x1b[2J", stdout); // cursor home, erase display
}

bool stdout_is_terminal()
{
    return isatty(fileno(stdout)) != 0;
}

int open_append(const char *name)
{
    int fd;
    do
        fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    while (fd == -1 && errno == EINTR); // a FIFO may wait for its reader
    return fd;
}

// The size is taken under the lock, so that cutting back removes none of another murvelin run's
// entry. With 100 bytes in the file and 25 of 40 written before the disk fills, it is cut to 100
// again. A pipe or device has no size to return to, and end stays -1.
bool append_whole(int fd, const char *text, std::size_t n, std::int64_t &end)
{
    end = -1;
    // The lock serialises murvelin runs; O_APPEND places the write at the
    // end even for writers that take no lock.
    bool locked = flock(fd, LOCK_EX) == 0;
    struct stat before;
    bool sized = fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    // One write is the whole entry; after a short one, the next write tells
    // the cause (full disk, file-size limit) or, rarely, finishes it.
    std::size_t done = 0;
    int err = 0;
    // An interrupted write is tried again; a write of 0 bytes becomes EIO, so the loop cannot spin
    // without progress.
    while (done < n && err == 0) {
        ssize_t w = write(fd, text + done, n - done);
        if (w > 0)
            done += static_cast<std::size_t>(w);
        else if (w == 0 || errno != EINTR)
            err = w == 0 ? EIO : errno;
    }
    if (err != 0 && done > 0 && sized)
        cut_back(fd, before.st_size);
    // After an O_APPEND write the offset stands just behind these bytes, even if a writer without
    // the lock has added more since.
    if (err == 0 && sized)
        end = static_cast<std::int64_t>(lseek(fd, 0, SEEK_CUR));
    if (locked)
        flock(fd, LOCK_UN);
    // Set last, because cutting back and unlocking may overwrite errno.
    errno = err;
    return err == 0;
}

bool close_file(int fd)
{
    return close(fd) == 0;
}

int open_error(const char *name, int err)
{
    struct stat st;
    // Only EACCES is looked into; other causes pass through unchanged.
    bool dir = err == EACCES && stat(name, &st) == 0 && S_ISDIR(st.st_mode);
    return dir ? EISDIR : err;
}

} // namespace murvelin
