#include "count/hex_file.h"

#include <cerrno>

#include "platform/platform.h"

std::FILE *open_hex_file(const char *name, int &err)
{
    std::FILE *fp = open_file(name, "r");
    err = errno;
    if (fp != nullptr && is_directory_fd(fileno(fp))) {
        std::fclose(fp);
        fp = nullptr;
        err = EISDIR;
    }
    if (fp == nullptr) {
        err = open_error(name, err);
        return nullptr;
    }
    std::setvbuf(fp, nullptr, _IONBF, 0);
    return fp;
}
