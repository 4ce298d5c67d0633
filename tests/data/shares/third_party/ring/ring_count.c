/*
 * Unsigned subtraction keeps the count right after head wraps past zero.
 */
#include "ring.h"

unsigned ring_count(const struct ring *r)
{
    return r->head - r->tail;
}
