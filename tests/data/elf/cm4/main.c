/* Two versions of one firmware (V2 defined for the second): objects that
 * grow, shrink, come and go, a function in RAM and two static helpers of
 * one name in two files. */
#include <stdint.h>

int filter_a(int x);
int filter_b(int x);
int drehzahl_of(int x);

#ifdef V2
int16_t gains[64] = {1, 2, 3};
const char banner[52] = "murvelin fixture, second version of the build";
uint8_t event_log[192];

__attribute__((noinline)) void log_event(int e)
{
    static unsigned at;
    event_log[at++ % sizeof event_log] = (uint8_t)e;
    event_log[at++ % sizeof event_log] = (uint8_t)(e >> 8);
}
#else
int16_t gains[128] = {1, 2, 3};
const char banner[31] = "murvelin fixture, first build";
__attribute__((section(".ccm"))) uint8_t ccm_samples[512] = {1};
#endif
uint8_t work[1024];

__attribute__((noinline, section(".ramfunc"))) int fast_sum(int n)
{
    int s = 0;
    for (int i = 0; i < n; ++i)
        s += gains[i & 63] * work[i];
    return s;
}

/* Called with one constant: GCC makes it scale.constprop.0. */
static __attribute__((noinline)) int scale(int x, int k)
{
    return x * k + (x >> k) - gains[k];
}

__attribute__((noinline)) int compute(int x)
{
    int r = fast_sum(x) + filter_a(x) + filter_b(x) + drehzahl_of(x) +
            scale(x, 3) + scale(x + 1, 3);
#ifndef V2
    r += ccm_samples[x & 511];
#else
    log_event(r);
#endif
    return r + banner[x & 15];
}

int main(void)
{
    volatile int x = 5;
    return compute(x);
}
