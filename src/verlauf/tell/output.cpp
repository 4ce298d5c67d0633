/*
 * Keeps the first failure of standard output with its errno, and at the end tells it unless it is
 * EPIPE.
 */
#include "verlauf/tell/output.h"

#include <cerrno>
#include <cstdio>

#include "verlauf/tell/message.h"

namespace murvelin {

void check(output &out)
{
    if (!out.failed && std::ferror(stdout) != 0) {
        out.failed = true;
        out.error = errno != 0 ? errno : EIO;
    }
}

bool output_failed(output &out, bool stdout_closed)
{
    // A failed flush sets the stream's error indicator, which check needs, and errno, which
    // nothing may overwrite in between.
    if (!out.failed && std::fflush(stdout) != 0)
        check(out);
    if (stdout_closed && !out.failed) {
        out.failed = true;
        out.error = EBADF;
    }
    if (!out.failed || out.error == EPIPE)
        return false;
    say_cause(text(word::standard_output).data(), out.error);
    return true;
}

} // namespace murvelin
