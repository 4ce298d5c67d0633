#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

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

// A console program started without standard handles gets invalid ones
// that only make writes fail: nothing can take their place.
void open_std_descriptors() {}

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
    DWORD a = GetFileAttributesA(name);
    if (a == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    return (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                 FILE_ATTRIBUTE_DEVICE)) == 0;
}

namespace {

bool file_id(const char *name, BY_HANDLE_FILE_INFORMATION &info)
{
    HANDLE h = CreateFileA(
        name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}

} // namespace

bool same_file(const char *a, const char *b)
{
    BY_HANDLE_FILE_INFORMATION ia;
    BY_HANDLE_FILE_INFORMATION ib;
    return file_id(a, ia) && file_id(b, ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

bool replace_file(const char *from, const char *to)
{
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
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
    return _open(name, _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY,
                 _S_IREAD | _S_IWRITE);
}

bool append_whole(int fd, const char *text, std::size_t n)
{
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
    struct _stat64 st;
    bool dir = err == EACCES && _stat64(name, &st) == 0 &&
               (st.st_mode & _S_IFMT) == _S_IFDIR;
    return dir ? EISDIR : err;
}
