#include "platform.h"

#include <unistd.h>

void clear_screen()
{
    if (isatty(fileno(stdout)) != 0)
        std::fputs("\x1b[H\x1b[2J", stdout); // cursor home, erase display
}

bool append_whole(std::FILE *fp, const char *text, std::size_t n)
{
    // The stream holds the text until the flush hands it to the system in
    // one write, which O_APPEND puts at the end as a whole.
    return std::fwrite(text, 1, n, fp) == n && std::fflush(fp) == 0;
}
