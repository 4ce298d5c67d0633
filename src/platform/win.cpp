#include "platform/platform.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>
#include <windows.h>

#include <shellapi.h>

namespace murvelin {

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

// Consoles without terminal sequences (before Windows 10) are cleared
// through the console buffer itself.
void fill_console(HANDLE out)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info))
        return;
    DWORD cells =
        static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    COORD home = {0, 0};
    DWORD written;
    FillConsoleOutputCharacterA(out, ' ', cells, home, &written);
    FillConsoleOutputAttribute(out, info.wAttributes, cells, home, &written);
    SetConsoleCursorPosition(out, home);
}

// A torn entry would glue the next run's entry to it, so it is cut off
// again; if that fails too, the caller still reports the failed write.
void cut_back(HANDLE h, LARGE_INTEGER size)
{
    if (SetFilePointerEx(h, size, nullptr, FILE_BEGIN))
        SetEndOfFile(h);
}

// A file name in UTF-8 as Windows takes it: UTF-16, at most the 32767
// characters of a long path.
struct wide_name {
    wchar_t text[32768];
};

bool widen(const char *name, wide_name &w)
{
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, w.text,
                                32768);
    if (n == 0)
        errno =
            GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EINVAL;
    return n != 0;
}

} // namespace

const char line_end[] = "\r\n";

// A console program started without standard handles gets invalid ones
// that only make writes fail: nothing can take their place.
int open_std_descriptors()
{
    return 0;
}

namespace {

// The console's code page as it was before the run, given back at its end:
// the console belongs to the shell that started the program.
void give_back_code_page()
{
    static UINT before = GetConsoleOutputCP();
    SetConsoleOutputCP(before);
}

} // namespace

char **utf8_arguments(int &argc, char **argv)
{
    // Names are printed as they came, in UTF-8: the console must read them
    // so.
    if (GetConsoleOutputCP() != CP_UTF8) {
        give_back_code_page(); // remembers the code page, sets nothing
        SetConsoleOutputCP(CP_UTF8);
        std::atexit(give_back_code_page);
    }
    int n = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide == nullptr)
        return argv;
    std::size_t bytes = 0;
    for (int i = 0; i < n; ++i) {
        int b = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0,
                                    nullptr, nullptr);
        if (b <= 0)
            return argv;
        bytes += static_cast<std::size_t>(b);
    }
    // Kept for the whole run, as the runtime keeps its own argv.
    auto *block = static_cast<char *>(
        std::malloc(sizeof(char *) * static_cast<std::size_t>(n + 1) + bytes));
    if (block == nullptr)
        return argv;
    auto **out = reinterpret_cast<char **>(block);
    char *text = block + sizeof(char *) * static_cast<std::size_t>(n + 1);
    for (int i = 0; i < n; ++i) {
        int b = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text,
                                    static_cast<int>(bytes), nullptr, nullptr);
        out[i] = text;
        text += b;
        bytes -= static_cast<std::size_t>(b);
    }
    out[n] = nullptr;
    LocalFree(wide);
    argc = n;
    return out;
}

// Windows has neither SIGXFSZ nor SIGPIPE.
void ignore_file_size_signal() {}
void ignore_broken_pipe() {}

void set_binary(std::FILE *fp)
{
    _setmode(_fileno(fp), _O_BINARY);
}

std::FILE *open_file(const char *name, const char *mode)
{
    wide_name w;
    if (!widen(name, w))
        return nullptr;
    wchar_t m[8] = {};
    for (int i = 0; i < 7 && mode[i] != '\0'; ++i)
        m[i] = static_cast<wchar_t>(mode[i]); // "r", "wb": ASCII
    return _wfopen(w.text, m);
}

bool replaceable(const char *name)
{
    wide_name w;
    if (!widen(name, w))
        return false;
    DWORD a = GetFileAttributesW(w.text);
    if (a == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    return (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                 FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

file_kind kind_of(const char *name)
{
    wide_name w;
    if (!widen(name, w))
        return file_kind::unknown;
    struct _stat64 st;
    if (_wstat64(w.text, &st) != 0)
        return errno == ENOENT ? file_kind::missing : file_kind::unknown;
    return (st.st_mode & _S_IFMT) == _S_IFREG   ? file_kind::regular
           : (st.st_mode & _S_IFMT) == _S_IFDIR ? file_kind::folder
                                                : file_kind::other;
}

file_stamp stamp_of(std::FILE *fp)
{
    file_stamp s;
    auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp)));
    LARGE_INTEGER size;
    FILETIME written;
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK ||
        !GetFileSizeEx(h, &size) || !GetFileTime(h, nullptr, nullptr, &written))
        return s;
    s.size = size.QuadPart;
    s.changed_ns =
        static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) |
            written.dwLowDateTime) *
        100;
    return s;
}

namespace {

bool handle_id(HANDLE h, BY_HANDLE_FILE_INFORMATION &info)
{
    return h != INVALID_HANDLE_VALUE &&
           GetFileInformationByHandle(h, &info) != 0;
}

bool info_of(const char *name, BY_HANDLE_FILE_INFORMATION &info)
{
    wide_name w;
    if (!widen(name, w))
        return false;
    HANDLE h = CreateFileW(
        w.text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = handle_id(h, info);
    CloseHandle(h);
    return ok;
}

bool same_id(const BY_HANDLE_FILE_INFORMATION &a,
             const BY_HANDLE_FILE_INFORMATION &b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

} // namespace

bool same_file(const char *a, const char *b)
{
    BY_HANDLE_FILE_INFORMATION ia;
    BY_HANDLE_FILE_INFORMATION ib;
    return info_of(a, ia) && info_of(b, ib) && same_id(ia, ib);
}

file_id file_identity(const char *name)
{
    BY_HANDLE_FILE_INFORMATION info;
    file_id id;
    if (!info_of(name, info))
        return id;
    id.known = true;
    id.device = info.dwVolumeSerialNumber;
    id.index = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
    return id;
}

bool same_file_fd(const char *name, int fd)
{
    wide_name w;
    if (!widen(name, w) ||
        GetFileAttributesW(w.text) == INVALID_FILE_ATTRIBUTES)
        return false; // nothing there to replace
    BY_HANDLE_FILE_INFORMATION in;
    BY_HANDLE_FILE_INFORMATION ifd;
    auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    // Wine knows no identity of a standard handle that came from a Unix
    // file: what cannot be told apart counts as the same.
    if (!info_of(name, in) || !handle_id(h, ifd))
        return true;
    return same_id(in, ifd);
}

bool is_directory_fd(int fd)
{
    struct _stat64 st;
    return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR;
}

std::int64_t regular_size(std::FILE *fp)
{
    struct _stat64 st;
    if (_fstat64(_fileno(fp), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool seek_file(std::FILE *fp, std::int64_t at)
{
    return _fseeki64(fp, at, SEEK_SET) == 0;
}

long long read_at(std::FILE *fp, void *buf, std::size_t n, std::uint64_t at)
{
    // A read at an offset of its own: threads share the handle, not a
    // position.
    auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp)));
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (ReadFile(h, buf, static_cast<DWORD>(n), &got, &where))
        return got;
    if (GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    errno = EIO;
    return -1;
}

bool with_mapped_file(std::FILE *, std::uint64_t, bool,
                      void (*)(const char *, void *), void *)
{
    // Read: a mapped view was not measured here to beat the reads.
    return false;
}

bool read_mapped(void (*scan)(void *arg), void *arg)
{
    scan(arg);
    return true;
}

std::int64_t page_faults()
{
    return -1; // no map is read here
}

unsigned usable_cores()
{
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        return 1;
    unsigned n = 0;
    for (; process != 0; process &= process - 1)
        ++n;
    return n > 0 ? n : 1;
}

namespace {

struct thread_start {
    void (*work)(unsigned, void *);
    void *arg;
    unsigned i;
};

DWORD WINAPI start_thread(LPVOID p)
{
    auto *s = static_cast<thread_start *>(p);
    s->work(s->i, s->arg);
    return 0;
}

} // namespace

void run_parallel(unsigned n, void (*work)(unsigned i, void *arg), void *arg)
{
    constexpr unsigned most = 64;
    HANDLE threads[most] = {};
    thread_start starts[most];
    for (unsigned i = 1; i < n && i < most; ++i) {
        starts[i] = {work, arg, i};
        threads[i] = CreateThread(nullptr, 256 * 1024, start_thread, &starts[i],
                                  STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    }
    work(0, arg);
    for (unsigned i = 1; i < n && i < most; ++i) {
        if (threads[i] != nullptr) {
            WaitForSingleObject(threads[i], INFINITE);
            CloseHandle(threads[i]);
        } else {
            work(i, arg);
        }
    }
}

void spin_pause()
{
    YieldProcessor();
}

void sleep_ms(unsigned ms)
{
    Sleep(ms);
}

bool is_regular_fd(int fd)
{
    struct _stat64 st;
    return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}

int create_beside(const char *name, char tmp[temp_name_size])
{
    std::size_t folder = 0;
    for (std::size_t i = 0; name[i] != '\0'; ++i)
        if (name[i] == '/' || name[i] == '\\' || name[i] == ':')
            folder = i + 1;
    if (folder + 32 > temp_name_size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(tmp, name, folder);
    // Not secret, only unlikely to meet: _O_EXCL settles any meeting.
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    auto seed = static_cast<std::uint32_t>(now.QuadPart) ^
                static_cast<std::uint32_t>(GetCurrentProcessId()) * 2654435761U;
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 1664525U + 1013904223U;
        std::snprintf(tmp + folder, temp_name_size - folder,
                      ".murvelin-%08x.tmp", static_cast<unsigned>(seed));
        wide_name w;
        if (!widen(tmp, w))
            return -1;
        int fd = _wopen(w.text, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                        _S_IREAD | _S_IWRITE);
        if (fd != -1 || errno != EEXIST)
            return fd;
    }
    return -1;
}

int open_through(const char *name)
{
    wide_name w;
    if (!widen(name, w))
        return -1;
    return _wopen(w.text, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
}

std::FILE *write_stream(int fd)
{
    std::FILE *fp = _fdopen(fd, "wb");
    if (fp == nullptr)
        _close(fd);
    return fp;
}

bool replace_file(const char *from, const char *to)
{
    wide_name wf;
    wide_name wt;
    if (!widen(from, wf) || !widen(to, wt))
        return false;
    // Another run replacing the same name holds it for a moment: it is
    // refused then, and tried again.
    DWORD err = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (MoveFileExW(wf.text, wt.text, MOVEFILE_REPLACE_EXISTING) != 0)
            return true;
        err = GetLastError();
        if (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION)
            break;
        Sleep(static_cast<DWORD>(1 + attempt % 10));
    }
    errno = err == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

bool remove_file(const char *name)
{
    wide_name w;
    return widen(name, w) && _wunlink(w.text) == 0;
}

bool working_folder(char *, std::size_t)
{
    return false;
}

bool stdout_is_terminal()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    return out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode);
}

void clear_screen()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode))
        return; // a pipe or a file: text only
    if (SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        std::fputs("\x1b[H\x1b[2J", stdout);
        std::fflush(stdout);
        SetConsoleMode(out, mode);
    } else {
        fill_console(out);
    }
}

int open_append(const char *name)
{
    // Binary: the caller writes its own CR LF, and one _write stays one
    // WriteFile.
    wide_name w;
    if (!widen(name, w))
        return -1;
    return _wopen(w.text, _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
}

bool append_whole(int fd, const char *text, std::size_t n, std::int64_t &end)
{
    end = -1;
    // The C runtime appends by seeking to the end and then writing, so two
    // processes may write at the same end. A lock over the whole file (and
    // beyond its end) makes the seek and the write one step.
    auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    OVERLAPPED from_start{};
    bool locked = h != INVALID_HANDLE_VALUE &&
                  LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD,
                             &from_start) != 0;
    LARGE_INTEGER before;
    bool sized = locked && GetFileType(h) == FILE_TYPE_DISK &&
                 GetFileSizeEx(h, &before) != 0;
    // After a short write, the next one tells the cause (full disk).
    std::size_t done = 0;
    int err = 0;
    while (done < n && err == 0) {
        int w = _write(fd, text + done, static_cast<unsigned>(n - done));
        if (w > 0)
            done += static_cast<std::size_t>(w);
        else
            err = w == 0 ? EIO : errno;
    }
    if (err != 0 && done > 0 && sized)
        cut_back(h, before);
    if (err == 0 && sized)
        end = _lseeki64(fd, 0, SEEK_CUR);
    if (locked)
        UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &from_start);
    errno = err;
    return err == 0;
}

bool close_file(int fd)
{
    return _close(fd) == 0;
}

int open_error(const char *name, int err)
{
    wide_name w;
    struct _stat64 st;
    bool dir = err == EACCES && widen(name, w) && _wstat64(w.text, &st) == 0 &&
               (st.st_mode & _S_IFMT) == _S_IFDIR;
    return dir ? EISDIR : err;
}

} // namespace murvelin
