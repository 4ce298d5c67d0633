// What the program needs of its system beyond standard C++: sane standard
// descriptors and signals, a terminal to clear, and appends to the log that
// land whole or not at all.
#ifndef MURVELIN_PLATFORM_H
#define MURVELIN_PLATFORM_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace murvelin {

// A closed standard descriptor is opened on the null device, so that no
// file the program opens can take its place and receive its messages.
// Returns which were closed: bit fd set for descriptor fd.
int open_std_descriptors();

// The arguments in UTF-8: on Windows read again as wide strings, so that
// any name Windows allows arrives whole (the console then shows UTF-8
// too); elsewhere argv as it is.
char **utf8_arguments(int &argc, char **argv);

// A write beyond the file-size limit fails with an error instead of
// killing the process, which can then clean up and say so.
void ignore_file_size_signal();

// A write to a pipe without reader fails with an error instead of killing
// the process, which may still have a log entry to write.
void ignore_broken_pipe();

// How a text file ends its lines here: CR LF on Windows (as DOS had it),
// LF elsewhere.
extern const char line_end[];

// Bytes in and out unchanged: no CR LF translation, no end at 0x1A.
void set_binary(std::FILE *fp);

// std::fopen for a name in UTF-8 (wide on Windows).
std::FILE *open_file(const char *name, const char *mode);

// Opens name for reading (mode "r" or "rb"): nullptr, with err the cause
// to report, where that fails. A directory opens on some systems but holds
// no text, so it fails with EISDIR.
std::FILE *open_to_read(const char *name, const char *mode, int &err);

// Whether name is a regular file, not a link, or does not exist: a file
// that may be replaced by renaming another onto it. A device, FIFO or
// symbolic link is written through instead.
bool replaceable(const char *name);

// Whether c separates the folders of a path: '/', and on Windows '\\' too.
bool is_separator(char c);

// What a name is, following links: missing, a regular file, a folder, or
// something else (a FIFO, a device, a socket). unknown: it cannot be told
// (errno set).
enum class file_kind { missing, regular, folder, other, unknown };
file_kind kind_of(const char *name);

// Size and time of the last change of a regular file open as fp, to tell
// whether it changed while it was read; size -1 for anything else.
struct file_stamp {
    std::int64_t size = -1;
    std::int64_t changed_ns = 0;
};
file_stamp stamp_of(std::FILE *fp);

// Whether a regular file's stamp changed between two readings of it.
inline bool changed_since(const file_stamp &before, const file_stamp &after)
{
    return before.size >= 0 &&
           (after.size != before.size || after.changed_ns != before.changed_ns);
}

// Whether the names a and b reach one existing file.
bool same_file(const char *a, const char *b);

// Who the existing file name reaches, following links, as another name of
// the same file (a hard link, a folder reached twice) gives it too: device
// and inode, or volume and file index; known false where nothing is there
// or it cannot be told. Plain numbers: murvelin needs no C++ runtime.
struct file_id {
    bool known = false;
    std::uint64_t device = 0, index = 0;
};
file_id file_identity(const char *name);

// Whether name reaches the open file fd (standard input, say), or may:
// where name exists but the two cannot be told apart, true.
bool same_file_fd(const char *name, int fd);

// Whether fd is a directory.
bool is_directory_fd(int fd);

// The size of the open file fp where it is a regular file, which can be
// read anywhere; -1 for anything else.
std::int64_t regular_size(std::FILE *fp);

// Places fp's next read at byte at; false when that fails.
bool seek_file(std::FILE *fp, std::int64_t at);

// Reads up to n bytes of fp at byte at, so that threads may read one file
// at once: the bytes read (0 at the end), or -1 with errno set. POSIX's
// pread leaves the stream's position alone, a Windows read at an offset
// moves it: no reading through the stream beside these.
long long read_at(std::FILE *fp, void *buf, std::size_t n, std::uint64_t at);

// Exactly n bytes of fp at byte at, by as many positioned reads as it
// takes: false where one fails (err its errno) or the file ends first
// (err 0).
inline bool read_all_at(std::FILE *fp, void *buf, std::size_t n,
                        std::uint64_t at, int &err)
{
    for (auto *p = static_cast<char *>(buf); n > 0;) {
        errno = 0;
        long long got = read_at(fp, p, n, at);
        if (got <= 0) {
            err = got < 0 ? errno : 0;
            return false;
        }
        p += got;
        at += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// Runs use(data, arg) with the first size bytes of the regular file fp
// mapped read-only at data, and returns true; false, without running use,
// where the system maps no files here (Windows: read instead) or this one
// cannot be mapped. The map is the page cache's own pages: no copy into a
// block. A page that another program cuts off the file is gone from the
// map: use reads the map only inside read_mapped, which then fails
// instead of the process being killed (SIGBUS). keep: the map is left to
// the process's end instead of unmapped after use, for a program's one
// count: unmapping pages that many cores read flushes the translations
// of each of them, which costs more than the count's scan there.
bool with_mapped_file(std::FILE *fp, std::uint64_t size, bool keep,
                      void (*use)(const char *data, void *arg), void *arg);

// Runs scan(arg), which reads the map of with_mapped_file on this thread:
// true where it ran to its end, false where a page it read was gone. scan
// is then left where it stood: what it stored through arg in the middle
// of its work is of no use, so it stores its result only at its end.
bool read_mapped(void (*scan)(void *arg), void *arg);

// The page faults this thread has taken that read no file (minor ones):
// where a map's pages come one a fault, mapping them costs more than
// copying them. -1 where the system does not tell.
std::int64_t page_faults();

// The cores this process may run on (its affinity), at least 1.
unsigned usable_cores();

// Runs work(i, arg) for every i below n, each on a thread of its own (the
// calling thread takes i = 0), and waits for all. Where a thread cannot be
// started, its share runs on the calling thread.
void run_parallel(unsigned n, void (*work)(unsigned i, void *arg), void *arg);

// Tells the processor that this thread spins waiting for another, which
// then runs sooner on a sibling of the same core.
void spin_pause();

// Sleeps about ms milliseconds.
void sleep_ms(unsigned ms);

// Whether fd is a regular file, which can be read a second time.
bool is_regular_fd(int fd);

// Room for the name create_beside makes: the folder of the name given and
// a short file name of its own.
constexpr std::size_t temp_name_size = 4096 + 32;

// Creates a new, empty file in the folder of name under a name that no
// file there has (".murvelin-XXXXXXXX.tmp"): exclusively, so that it
// never opens an existing file or follows a link. Its name goes to tmp. A
// descriptor, or -1 with errno set.
int create_beside(const char *name, char tmp[temp_name_size]);

// Opens name for writing from its start, creating it when missing: for
// devices, FIFOs and links, and where no file can be made beside it. A
// descriptor, or -1 with errno set.
int open_through(const char *name);

// A stream that writes to fd, "wb"; it owns fd from then on.
std::FILE *write_stream(int fd);

// Moves the file from onto the name to, replacing what is there.
bool replace_file(const char *from, const char *to);

// Removes the file name; false when that fails.
bool remove_file(const char *name);

// The working folder as an absolute path with '/' between its parts,
// into the n bytes at to; false where it cannot be told or is longer, and
// on Windows, whose paths a cross compiler's line tables do not write
// alike.
bool working_folder(char *to, std::size_t n);

// Clears the screen and homes the cursor when standard output is a
// terminal; writes nothing when it is a pipe or a file.
void clear_screen();

// Whether standard output shows on a terminal (a console on Windows),
// where a line of progress can be drawn again in place.
bool stdout_is_terminal();

// Opens name for appending, creating it if missing. A descriptor, or -1
// with errno set.
int open_append(const char *name);

// Appends n bytes with one system write under an exclusive lock, so that
// runs sharing the file never interleave. A write that fails or is short
// (full disk, file-size limit) is cut off again: the file then ends as it
// did before. false when the bytes did not land. end: where the bytes
// ended in the file, read under the lock (-1 where it cannot be told), so
// that the file can be read back up to this run's own entry.
bool append_whole(int fd, const char *text, std::size_t n, std::int64_t &end);

// Closes what open_append opened; false when that fails.
bool close_file(int fd);

// The cause to report for a failed open of name, given its errno: EISDIR
// for a directory, which some systems report as a missing right (and a
// user would go looking in the wrong place).
int open_error(const char *name, int err);

} // namespace murvelin

#endif
