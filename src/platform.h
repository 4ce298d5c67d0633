// What the program needs of its system beyond standard C++: a terminal to
// clear, and appends that other processes cannot split.
#ifndef MURVELIN_PLATFORM_H
#define MURVELIN_PLATFORM_H

#include <cstddef>
#include <cstdio>

// Clears the screen and homes the cursor when standard output is a
// terminal; writes nothing when it is a pipe or a file.
void clear_screen();

// Writes and flushes n bytes to a stream opened for appending, as one piece
// that lands whole at the end of the file even while other processes
// append to it. false when writing fails.
bool append_whole(std::FILE *fp, const char *text, std::size_t n);

#endif
