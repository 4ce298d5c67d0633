/* The application: its own code in app/, a driver in drivers/, a ring
   buffer from an archive of third_party/, and newlib's and libgcc's
   functions. */
#include <stdio.h>
#include <string.h>

#include "../drivers/uart.h"
#include "../third_party/ring/ring.h"

static char line[64];
static const char banner[] = "shares fixture v1";
unsigned ticks;

unsigned average(unsigned sum, unsigned n)
{
    return n == 0 ? 0 : sum / n; /* __aeabi_uidiv from libgcc */
}

int main(void)
{
    struct ring r;
    ring_init(&r);
    memcpy(line, banner, sizeof banner);
    for (unsigned i = 0; i < 8; ++i)
        ring_put(&r, (unsigned char)line[i]);
    snprintf(line, sizeof line, "%u", average(ticks, ring_count(&r)));
    uart_write(line, strlen(line));
    return 0;
}
