/* The ring buffer's second version: ring_put drops a byte when the ring
   is full, and ring_get is new (the application does not call it, so
   --gc-sections drops it again: only ring_put grows). */
#include "ring.h"

void ring_init(struct ring *r)
{
    r->head = r->tail = 0;
}

void ring_put(struct ring *r, unsigned char c)
{
    if (r->head - r->tail >= sizeof r->data)
        return;
    r->data[r->head++ % sizeof r->data] = c;
}

int ring_get(struct ring *r)
{
    if (r->head == r->tail)
        return -1;
    return r->data[r->tail++ % sizeof r->data];
}
