/*
 * Head and tail run freely; only indexing into data wraps them.
 */
#ifndef RING_H
#define RING_H
struct ring {
    unsigned char data[32];
    unsigned head, tail;
};
void ring_init(struct ring *r);
void ring_put(struct ring *r, unsigned char c);
unsigned ring_count(const struct ring *r);
#endif
