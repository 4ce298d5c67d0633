/* Commands: a word and a number; V2 knows signs and hexadecimal. */
#include "parse.h"

static int digit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

/* Skips the word up to the first space, then reads decimal digits until another character or n:
   "set 42" gives 42. Without a space i passes n and the result is 0. */
int parse_line(const char *line, unsigned n)
{
    int v = 0;
    unsigned i = 0;
    while (i < n && line[i] != ' ')
        ++i;
#ifdef V2
    int sign = 1;
    if (i + 1 < n && line[i + 1] == '-') {
        sign = -1;
        ++i;
    }
    /* Here i stands on the space or the minus sign, so one test finds "0x" after either. */
    if (i + 2 < n && line[i + 1] == '0' && line[i + 2] == 'x') {
        for (i += 3; i < n && line[i] != 0; ++i) {
            char c = line[i] | 0x20;
            if (c >= 'a' && c <= 'f')
                v = v * 16 + c - 'a' + 10;
            else if (digit(c) >= 0)
                v = v * 16 + digit(c);
            else
                break;
        }
        return sign * v;
    }
#endif
    for (++i; i < n && digit(line[i]) >= 0; ++i)
        v = v * 10 + digit(line[i]);
#ifdef V2
    v *= sign;
#endif
    return v;
}

int checksum(const char *data, unsigned n)
{
    unsigned sum = 0;
    /* Rotates left by one bit before each XOR, so order counts: bytes 1, 2 give 0, but 2, 1 give
       5. */
    for (unsigned i = 0; i < n; ++i)
        sum = (sum << 1 | sum >> (8 * sizeof sum - 1)) ^ (unsigned char)data[i];
#ifdef V2
    sum ^= sum >> 8;
#endif
    return (int)sum;
}
