/*
 * Opens the stream and turns its buffering off before anything is read from it.
 */
#include "count/hex_file.h"

#include "platform/platform.h"

namespace murvelin {

std::FILE *open_hex_file(const char *name, int &err)
{
    std::FILE *fp = open_to_read(name, "r", err);
    if (fp != nullptr)
        std::setvbuf(fp, nullptr, _IONBF, 0);
    return fp;
}

} // namespace murvelin
