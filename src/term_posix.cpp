#include "term.h"

#include <cstdio>
#include <unistd.h>

void clear_screen()
{
    if (isatty(fileno(stdout)) != 0)
        std::fputs("\x1b[H\x1b[2J", stdout); // cursor home, erase display
}
