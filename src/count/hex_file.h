// Opening the HEX file that murvelin and murvelin-verlauf --hex count.
#ifndef MURVELIN_HEX_FILE_H
#define MURVELIN_HEX_FILE_H

#include <cstdio>

namespace murvelin {

// Opens a HEX file for counting: text mode, unbuffered (the counting reads
// into its own block, so no stream buffer comes from the heap). nullptr,
// with err set to the cause to report, on failure (open_to_read).
std::FILE *open_hex_file(const char *name, int &err);

} // namespace murvelin

#endif
