/*
 * Passes simulated sensor readings from a sampling task to a reporting task through a queue of
 * eight. The queue copies each reading, so both tasks can use a local struct. A software timer
 * periodically restarts the averaging. Queue and tasks are created before the scheduler starts,
 * since both tasks use the queue at once.
 */
#include "FreeRTOS.h"
#include "queue.h"
#include "task.h"
#include "timers.h"
#include "report/report.h"
#include "sensor/sensor.h"

struct reading {
    unsigned channel;
    unsigned value;
};

static QueueHandle_t readings;
static volatile unsigned ticks;

static void sample(void *arg)
{
    (void)arg;
    for (unsigned n = 0;; n++) {
        struct reading r = {n & 3, sensor_filter(sensor_read(n & 3))};
        xQueueSend(readings, &r, portMAX_DELAY);
        vTaskDelay(pdMS_TO_TICKS(10));
    }
}

static void publish(void *arg)
{
    (void)arg;
    struct reading r;
    for (;;)
        if (xQueueReceive(readings, &r, portMAX_DELAY) == pdPASS)
            report_line(r.value > 4000, r.channel, r.value);
}

static void beat(TimerHandle_t t)
{
    (void)t;
    /* With a 50 ms period, every 100th beat resets the sensor, once in 5 seconds. */
    if (++ticks % 100 == 0)
        sensor_reset();
}

int main(void)
{
    readings = xQueueCreate(8, sizeof(struct reading));
    xTaskCreate(sample, "sample", 192, NULL, 2, NULL);
    xTaskCreate(publish, "publish", 256, NULL, 1, NULL);
    xTimerStart(xTimerCreate("beat", pdMS_TO_TICKS(50), pdTRUE, NULL, beat), 0);
    vTaskStartScheduler();
    for (;;) {
    }
}
