#include "platform/program.h"

#include <cerrno>
#include <cwchar>
#include <mutex>
#include <windows.h>

namespace murvelin {

namespace {

std::wstring wide(const std::string &s)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
    w.resize(std::wcslen(w.c_str()));
    return w;
}

// One argument as the C runtime of the started program splits it again:
// quoted, with backslashes doubled only before a quote.
void quote_argument(const wchar_t *a, std::wstring &line)
{
    line += L'"';
    for (;; ++a) {
        std::size_t backslashes = 0;
        for (; *a == L'\\'; ++a)
            ++backslashes;
        if (*a == L'\0') {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (*a == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        line += *a;
    }
    line += L'"';
}

bool absolute(const std::wstring &folder)
{
    return (folder.size() >= 3 && folder[1] == L':' &&
            (folder[2] == L'\\' || folder[2] == L'/')) ||
           (folder.size() >= 2 && (folder[0] == L'\\' || folder[0] == L'/') &&
            (folder[1] == L'\\' || folder[1] == L'/'));
}

// name.exe in the first folder of PATH that holds it. CreateProcess would
// look in the current folder and in this program's own first, where a
// repository may have put a program of that name; a relative folder on
// PATH means the current folder too, and is passed over.
bool find_on_path(const std::string &name, std::wstring &path)
{
    DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (n == 0)
        return false;
    std::wstring list(n, L'\0');
    list.resize(GetEnvironmentVariableW(L"PATH", &list[0], n));
    std::wstring file = wide(name) + L".exe";
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t end = list.find(L';', at);
        if (end == std::wstring::npos)
            end = list.size();
        std::wstring folder = list.substr(at, end - at);
        at = end + 1;
        if (folder.size() >= 2 && folder.front() == L'"' &&
            folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        if (!absolute(folder))
            continue;
        if (folder.back() != L'\\' && folder.back() != L'/')
            folder += L'\\';
        DWORD a = GetFileAttributesW((folder + file).c_str());
        if (a != INVALID_FILE_ATTRIBUTES &&
            (a & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            path = folder + file;
            return true;
        }
    }
    return false;
}

struct pipe_pair {
    HANDLE read = nullptr, write = nullptr;
};

void close_handle(HANDLE &h)
{
    if (h != nullptr && h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    h = nullptr;
}

// Pipes whose child's end alone is inherited.
bool make_pipe(pipe_pair &p, bool child_reads)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&p.read, &p.write, &inherit, 0))
        return false;
    SetHandleInformation(child_reads ? p.write : p.read, HANDLE_FLAG_INHERIT,
                         0);
    return true;
}

// At the deadline, the job (the program and all it started) is ended,
// which closes the pipe the output is read from.
struct watch {
    HANDLE job = nullptr, done = nullptr;
    DWORD ms = 0;
    volatile LONG ended = 0;
};

DWORD WINAPI watch_job(void *arg)
{
    auto *w = static_cast<watch *>(arg);
    if (WaitForSingleObject(w->done, w->ms) == WAIT_TIMEOUT) {
        InterlockedExchange(&w->ended, 1);
        TerminateJobObject(w->job, 1);
    }
    return 0;
}

// Handles made inheritable for one child are inherited by every child
// started while they are open: between making them and closing the
// parent's copies, no other thread may start a program.
std::mutex &starting()
{
    static std::mutex m;
    return m;
}

} // namespace

program_result run_program(const program_call &c)
{
    program_result r;
    std::wstring path;
    if (!find_on_path(c.args[0], path)) {
        r.error = ENOENT;
        return r;
    }
    std::wstring line;
    quote_argument(path.c_str(), line);
    for (std::size_t i = 1; i < c.args.size(); ++i) {
        line += L' ';
        quote_argument(wide(c.args[i]).c_str(), line);
    }
    std::unique_lock<std::mutex> lock(starting());
    pipe_pair in;
    pipe_pair out;
    if (!make_pipe(in, true) || !make_pipe(out, false)) {
        close_handle(in.read);
        close_handle(in.write);
        r.error = EMFILE;
        return r;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE null = c.errors == child_errors::hidden
                      ? CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr)
                      : nullptr;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in.read;
    si.hStdOutput = out.write;
    si.hStdError = c.errors == child_errors::hidden ? null
                   : c.errors == child_errors::kept
                       ? out.write
                       : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    watch w;
    w.ms = c.deadline_ms;
    if (c.deadline_ms != 0) {
        w.job = CreateJobObjectW(nullptr, nullptr);
        w.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    bool bounded = w.job != nullptr && w.done != nullptr;
    // Suspended until it is in the job, so that all it starts is too.
    BOOL started = CreateProcessW(path.c_str(), &line[0], nullptr, nullptr,
                                  TRUE, bounded ? CREATE_SUSPENDED : 0, nullptr,
                                  nullptr, &si, &pi);
    HANDLE watcher = nullptr;
    if (started && bounded) {
        if (AssignProcessToJobObject(w.job, pi.hProcess))
            watcher = CreateThread(nullptr, 64 * 1024, watch_job, &w,
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        ResumeThread(pi.hThread);
    }
    close_handle(in.read);
    close_handle(out.write);
    close_handle(null);
    lock.unlock();
    if (!started) {
        close_handle(in.write);
        close_handle(out.read);
        close_handle(w.job);
        close_handle(w.done);
        r.error = ENOENT;
        return r;
    }
    for (std::size_t done = 0; done < c.input.size();) {
        DWORD w = 0;
        if (!WriteFile(in.write, c.input.data() + done,
                       static_cast<DWORD>(c.input.size() - done), &w, nullptr))
            break;
        done += w;
    }
    close_handle(in.write);
    char block[16384];
    for (DWORD n = 0;
         ReadFile(out.read, block, sizeof block, &n, nullptr) && n != 0;)
        r.out.append(block, n);
    close_handle(out.read);
    if (watcher != nullptr) {
        SetEvent(w.done);
        WaitForSingleObject(watcher, INFINITE);
        CloseHandle(watcher);
    }
    r.timed_out = w.ended != 0;
    close_handle(w.job);
    close_handle(w.done);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    r.status = static_cast<int>(status);
    return r;
}

namespace {

// This program's environment with the call's changes, as CreateProcess
// takes it: "NAME=value" strings, each ended by a zero, and one more.
std::wstring environment_of(const shell_call &c)
{
    std::wstring block;
    wchar_t *all = GetEnvironmentStringsW();
    for (const wchar_t *e = all; e != nullptr && *e != L'\0';
         e += std::wcslen(e) + 1) {
        const wchar_t *eq = std::wcschr(e + 1, L'='); // "=C:" names a drive
        std::wstring name(e, eq != nullptr ? eq : e + std::wcslen(e));
        bool drop = false;
        for (const std::string &u : c.unset)
            drop = drop || _wcsicmp(wide(u).c_str(), name.c_str()) == 0;
        for (const auto &s : c.set)
            drop = drop || _wcsicmp(wide(s.first).c_str(), name.c_str()) == 0;
        if (!drop)
            block.append(e).push_back(L'\0');
    }
    if (all != nullptr)
        FreeEnvironmentStringsW(all);
    for (const auto &s : c.set)
        block.append(wide(s.first + "=" + s.second)).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

} // namespace

shell_result run_shell(const shell_call &c)
{
    shell_result r;
    // cmd from the system folder, never one the build's folder holds.
    wchar_t system[MAX_PATH];
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        r.error = ENOENT;
        return r;
    }
    std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
    // /s: cmd takes what is between the first and the last quote as the
    // command, as written.
    std::wstring line =
        L"\"" + cmd + L"\" /d /s /c \"" + wide(c.command) + L"\"";
    std::wstring env = environment_of(c);
    std::wstring folder = wide(c.folder);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    std::unique_lock<std::mutex> lock(starting());
    HANDLE out =
        CreateFileW(wide(c.output).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                    &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        r.error = EACCES;
        return r;
    }
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    // The build ends with this program, however it ends: the job's last
    // handle closes with it.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job != nullptr &&
        !SetInformationJobObject(job, JobObjectExtendedLimitInformation,
                                 &limits, sizeof limits))
        close_handle(job);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = null;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi{};
    // Suspended until it is in the job, so that all it starts is too.
    BOOL started =
        CreateProcessW(cmd.c_str(), &line[0], nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                           CREATE_NEW_PROCESS_GROUP,
                       &env[0], folder.c_str(), &si, &pi);
    close_handle(out);
    close_handle(null);
    lock.unlock();
    if (!started) {
        close_handle(job);
        r.error = ENOENT;
        return r;
    }
    if (job != nullptr)
        AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    ULONGLONG until = GetTickCount64() + c.deadline_ms;
    for (;;) {
        if (WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0)
            break;
        r.cancelled = c.cancel != nullptr && c.cancel->load() != 0;
        r.timed_out = c.deadline_ms != 0 && GetTickCount64() >= until;
        if (r.cancelled || r.timed_out) {
            if (job != nullptr)
                TerminateJobObject(job, 1);
            else
                TerminateProcess(pi.hProcess, 1);
            WaitForSingleObject(pi.hProcess, INFINITE);
            break;
        }
    }
    DWORD status = 1;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    close_handle(job);
    r.status = static_cast<int>(status);
    return r;
}

lock_taken take_lock(const std::string &name, file_lock &l, int &err)
{
    // Not inherited: a build must not hold the lock past this program.
    HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        err = EACCES;
        return lock_taken::failed;
    }
    OVERLAPPED at{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                    1, 0, &at)) {
        DWORD why = GetLastError();
        CloseHandle(h);
        err = EACCES;
        return why == ERROR_LOCK_VIOLATION ? lock_taken::busy
                                           : lock_taken::failed;
    }
    l.handle = reinterpret_cast<long long>(h);
    return lock_taken::held;
}

void release_lock(file_lock &l)
{
    if (l.handle == -1)
        return;
    CloseHandle(reinterpret_cast<HANDLE>(l.handle)); // the lock goes with it
    l.handle = -1;
}

} // namespace murvelin
