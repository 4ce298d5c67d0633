/* The run of the board's firmware in qemu (lm3s6965evb): the main stack
 * is painted before the application starts, the application runs with
 * its tasks and timer for a bounded number of ticks while each tick pends
 * the UART's interrupt (above the kernel's, so it nests in the tick) and
 * each memmove of a task (newlib's formatting calls it at the bottom of
 * snprintf, the sensor's filter at its own) takes the UART's interrupt and
 * a switch of context first, and a watcher of the highest priority then
 * writes, by semihosting, the bytes each task's stack and the main stack
 * were used to:
 *
 *   sample 120 / publish 560 / prvIdleTask 40 / prvTimerTask 120 / msp 176
 *
 * one "NAME BYTES" a line, and ends the run. A task's bytes run from the
 * top of its stack to the deepest word its run changed (FreeRTOS fills a
 * new stack with 0xa5), the main stack's from its top to the deepest word
 * not left as painted. */
#include <stddef.h>
#include <stdint.h>

#include "FreeRTOS.h"
#include "task.h"
#include "timers.h"

#define PAINT 0x5afec0deu
/* Ticks the application runs: its timer resets the sensor every 100th
 * beat of 50 ticks, so that past 5000 ticks every callback path ran. */
#define RUN_TICKS 5200u

#define REG(a) (*(volatile uint32_t *)(a))
#define NVIC_ISER0 REG(0xe000e100u)
#define NVIC_ISPR0 REG(0xe000e200u)
#define UART0_IRQ (1u << 5)
#define SCB_ICSR REG(0xe000ed04u)
#define PENDSVSET (1u << 28)

extern uint32_t _ebss[], _estack[];
int app_main(void);

static volatile unsigned nested, deep_calls;

static int semihost(int op, const void *arg)
{
    register int r0 __asm("r0") = op;
    register const void *r1 __asm("r1") = arg;
    __asm volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

static __attribute__((noreturn)) void finish(const char *text, int ok)
{
    semihost(0x04, text); /* SYS_WRITE0 */
    /* SYS_EXIT: application exit (status 0) or a run-time error. */
    semihost(0x18, (const void *)(ok ? 0x20026 : 0x20023));
    for (;;) {
    }
}

/* Every tick, from inside the kernel's tick handler. */
void vApplicationTickHook(void)
{
    NVIC_ISPR0 = UART0_IRQ;
    __asm volatile("dsb\n\tisb" ::: "memory");
    nested++;
}

void *__real_memmove(void *to, const void *from, size_t n);

/* The linker sends every call of memmove here (--wrap): in a task, the
 * UART's interrupt and PendSV are taken at once, so that the deepest call
 * of a task's stack carries an exception frame and the registers PendSV
 * saves on it. */
void *__wrap_memmove(void *to, const void *from, size_t n)
{
    unsigned ipsr, control;
    __asm volatile("mrs %0, ipsr" : "=r"(ipsr));
    __asm volatile("mrs %0, control" : "=r"(control));
    if (ipsr == 0 && (control & 2u) != 0) {
        NVIC_ISPR0 = UART0_IRQ;
        SCB_ICSR = PENDSVSET;
        __asm volatile("dsb\n\tisb" ::: "memory");
        deep_calls++;
    }
    return __real_memmove(to, from, n);
}

static char *decimal(char *to, unsigned v)
{
    char d[12];
    int n = 0;
    do
        d[n++] = (char)('0' + v % 10);
    while ((v /= 10) != 0);
    while (n > 0)
        *to++ = d[--n];
    return to;
}

static char *line(char *to, const char *name, unsigned bytes)
{
    while (*name)
        *to++ = *name++;
    *to++ = ' ';
    to = decimal(to, bytes);
    *to++ = '\n';
    return to;
}

/* The main stack's words from its floor up that the run left painted. */
static unsigned msp_used(void)
{
    const uint32_t *p = _ebss;
    while (p < _estack && *p == PAINT)
        ++p;
    return (unsigned)((const char *)_estack - (const char *)p);
}

struct measured {
    const char *root;
    TaskHandle_t task;
    unsigned depth; /* words, as the task was created */
};

static void watch(void *arg)
{
    (void)arg;
    vTaskDelay(RUN_TICKS);
    struct measured m[] = {
        {"sample", xTaskGetHandle("sample"), 192},
        {"publish", xTaskGetHandle("publish"), 256},
        {"prvIdleTask", xTaskGetIdleTaskHandle(), configMINIMAL_STACK_SIZE},
        {"prvTimerTask", xTimerGetTimerDaemonTaskHandle(),
         configTIMER_TASK_STACK_DEPTH},
    };
    __asm volatile("cpsid i" ::: "memory");
    if (nested < RUN_TICKS || deep_calls == 0)
        finish("too few ticks or interrupted calls\n", 0);
    static char text[160];
    char *end = text;
    for (unsigned i = 0; i < sizeof m / sizeof m[0]; i++) {
        if (m[i].task == NULL)
            finish("a task is missing\n", 0);
        unsigned free_words = (unsigned)uxTaskGetStackHighWaterMark(m[i].task);
        end = line(end, m[i].root,
                   (m[i].depth - free_words) * (unsigned)sizeof(StackType_t));
    }
    end = line(end, "msp", msp_used());
    *end = '\0';
    finish(text, 1);
}

/* Every word from the main stack's floor to the stack pointer painted. */
static inline __attribute__((always_inline)) void paint(void)
{
    uint32_t *sp;
    __asm volatile("mov %0, sp" : "=r"(sp));
    for (uint32_t *p = _ebss; p < sp; ++p)
        *p = PAINT;
}

int main(void)
{
    paint();
    NVIC_ISER0 = UART0_IRQ;
    xTaskCreate(watch, "watch", 192, NULL, configMAX_PRIORITIES - 1, NULL);
    return app_main();
}
