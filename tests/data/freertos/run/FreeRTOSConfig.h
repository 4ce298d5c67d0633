/* The board's configuration for the measured run: the same kernel, with
 * the task stacks filled at creation so that their high-water marks can be
 * read, the handles the run asks for, and a tick hook that pends the
 * UART's interrupt from inside the tick. qemu's NVIC keeps all 8 bits of
 * a priority, where the kernel asks that the highest it masks have its
 * lowest bit clear: 5 of 8 levels, as three bits of priority write it. */
#ifndef RUN_FREERTOS_CONFIG_H
#define RUN_FREERTOS_CONFIG_H
#include "../board/FreeRTOSConfig.h"
#undef configMAX_SYSCALL_INTERRUPT_PRIORITY
#define configMAX_SYSCALL_INTERRUPT_PRIORITY (5 << 5)
#undef configUSE_TICK_HOOK
#define configUSE_TICK_HOOK 1
#define INCLUDE_uxTaskGetStackHighWaterMark 1
#define INCLUDE_xTaskGetHandle 1
#define INCLUDE_xTaskGetIdleTaskHandle 1
#define INCLUDE_xTimerGetTimerDaemonTaskHandle 1
#endif
