// Preloaded into a program under test: the first positioned read of the
// file named by MURVELIN_GROW_FILE appends a record to that file first, as
// a build that is still writing its HEX file would; that of the file named
// by MURVELIN_CUT_FILE empties it first, as a run that rewrites a log
// would; the mapping of the file named by MURVELIN_SHRINK_FILE cuts it to
// MURVELIN_SHRINK_TO bytes at once, as a build that rewrites its HEX file
// while it is counted would; the second opening of MURVELIN_SWAP_FILE finds
// MURVELIN_SWAP_WITH renamed over it first, as a build that replaces its
// image between two readings would; and with MURVELIN_TIME the clock
// reads that many seconds, so that runs in one second are dated apart.
// Deterministic where a second process racing the reads is not.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using pread_fn = ssize_t (*)(int, void *, size_t, off_t);

// Whether fd is the file the variable names.
bool is_named(int fd, const char *variable)
{
    const char *name = std::getenv(variable);
    struct stat a;
    struct stat b;
    return name != nullptr && fstat(fd, &a) == 0 && stat(name, &b) == 0 &&
           a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

void grow_once(int fd)
{
    static bool done = false;
    static bool cut = false;
    if (!cut && is_named(fd, "MURVELIN_CUT_FILE")) {
        cut = true;
        if (truncate(std::getenv("MURVELIN_CUT_FILE"), 0) != 0)
            std::abort();
    }
    if (done || !is_named(fd, "MURVELIN_GROW_FILE"))
        return;
    done = true;
    int out = open(std::getenv("MURVELIN_GROW_FILE"), O_WRONLY | O_APPEND);
    if (out >= 0) {
        if (write(out, ":10000000\n", 10) != 10)
            std::abort();
        close(out);
    }
}

} // namespace

extern "C" ssize_t pread(int fd, void *buf, size_t n, off_t at)
{
    static pread_fn real = nullptr;
    if (real == nullptr)
        real = reinterpret_cast<pread_fn>(dlsym(RTLD_NEXT, "pread"));
    grow_once(fd);
    return real(fd, buf, n, at);
}

extern "C" ssize_t pread64(int fd, void *buf, size_t n, off_t at)
{
    return pread(fd, buf, n, at);
}

namespace {

using mmap_fn = void *(*)(void *, size_t, int, int, int, off_t);

void *map_then_shrink(const char *symbol, mmap_fn &real, void *at, size_t n,
                      int prot, int flags, int fd, off_t from)
{
    if (real == nullptr)
        real = reinterpret_cast<mmap_fn>(dlsym(RTLD_NEXT, symbol));
    void *p = real(at, n, prot, flags, fd, from);
    const char *to = std::getenv("MURVELIN_SHRINK_TO");
    if (p != MAP_FAILED && fd >= 0 && to != nullptr &&
        is_named(fd, "MURVELIN_SHRINK_FILE") &&
        truncate(std::getenv("MURVELIN_SHRINK_FILE"),
                 static_cast<off_t>(std::strtoll(to, nullptr, 10))) != 0)
        std::abort();
    return p;
}

} // namespace

extern "C" void *mmap(void *at, size_t n, int prot, int flags, int fd,
                      off_t from)
{
    static mmap_fn real = nullptr;
    return map_then_shrink("mmap", real, at, n, prot, flags, fd, from);
}

extern "C" void *mmap64(void *at, size_t n, int prot, int flags, int fd,
                        off_t from)
{
    static mmap_fn real = nullptr;
    return map_then_shrink("mmap64", real, at, n, prot, flags, fd, from);
}

extern "C" time_t time(time_t *t)
{
    const char *fixed = std::getenv("MURVELIN_TIME");
    time_t now = 0;
    if (fixed != nullptr) {
        now = static_cast<time_t>(std::strtoll(fixed, nullptr, 10));
    } else {
        struct timespec ts {};
        clock_gettime(CLOCK_REALTIME, &ts);
        now = ts.tv_sec;
    }
    if (t != nullptr)
        *t = now;
    return now;
}

namespace {

using fopen_fn = FILE *(*)(const char *, const char *);

void swap_at_second_open(const char *name)
{
    static int opened = 0;
    const char *file = std::getenv("MURVELIN_SWAP_FILE");
    const char *with = std::getenv("MURVELIN_SWAP_WITH");
    if (file != nullptr && with != nullptr && std::strcmp(name, file) == 0 &&
        ++opened == 2 && std::rename(with, file) != 0)
        std::abort();
}

// fopen and fopen64 alike: the swap, then the C library's own.
FILE *open_after_swap(const char *symbol, fopen_fn &real, const char *name,
                      const char *mode)
{
    if (real == nullptr)
        real = reinterpret_cast<fopen_fn>(dlsym(RTLD_NEXT, symbol));
    swap_at_second_open(name);
    return real(name, mode);
}

} // namespace

extern "C" FILE *fopen(const char *name, const char *mode)
{
    static fopen_fn real = nullptr;
    return open_after_swap("fopen", real, name, mode);
}

extern "C" FILE *fopen64(const char *name, const char *mode)
{
    static fopen_fn real = nullptr;
    return open_after_swap("fopen64", real, name, mode);
}
