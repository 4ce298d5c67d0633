/* A small firmware built by two compilers: the same source, other code. */
static const unsigned char table[16] = {3, 1, 4, 1, 5, 9, 2, 6,
                                        5, 3, 5, 8, 9, 7, 9, 3};
unsigned work[8];

unsigned mix(unsigned seed, unsigned n)
{
    unsigned s = seed;
    for (unsigned i = 0; i < n; ++i)
        s = (s << 5) + s + table[(s ^ i) & 15] * (i | 1u);
    return s;
}

int main(void)
{
    for (unsigned i = 0; i < 8; ++i)
        work[i] = mix(i * 7u, 16u + i) % 1000u;
    return (int)work[3];
}
