#include "platform.h"

#include <cstdio>
#include <io.h>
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

} // namespace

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

bool append_whole(std::FILE *fp, const char *text, std::size_t n)
{
    // The C runtime appends by seeking to the end and then writing, so two
    // processes may write at the same end. A lock over the whole file (and
    // beyond its end) makes the seek and the write one step.
    auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp)));
    OVERLAPPED from_start{};
    bool locked = h != INVALID_HANDLE_VALUE &&
                  LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD,
                             &from_start) != 0;
    bool ok = std::fwrite(text, 1, n, fp) == n && std::fflush(fp) == 0;
    if (locked)
        UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &from_start);
    return ok;
}
