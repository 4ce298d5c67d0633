// What opening a file to read means on every system, written once over
// the platform's own calls.
#include <cerrno>

#include "platform/platform.h"

namespace murvelin {

std::FILE *open_to_read(const char *name, const char *mode, int &err)
{
    std::FILE *fp = open_file(name, mode);
    err = errno;
    if (fp != nullptr && is_directory_fd(fileno(fp))) {
        std::fclose(fp);
        fp = nullptr;
        err = EISDIR;
    }
    if (fp == nullptr)
        err = open_error(name, err);
    return fp;
}

} // namespace murvelin
