/*
 * Resets the ring and appends bytes, overwriting old ones after 32.
 */
#include "ring.h"

void ring_init(struct ring *r)
{
    r->head = r->tail = 0;
}

void ring_put(struct ring *r, unsigned char c)
{
    r->data[r->head++ % sizeof r->data] = c;
}
