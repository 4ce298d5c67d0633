/* The machine's own limit for counting a file: what it costs to read it
 * in ranges on as many threads as murvelin takes, with positioned reads
 * into a 64 KiB block each, and to look at every byte once (summed with
 * AVX2 where the processor has it). murvelin's time is judged against
 * this, measured in the same run.
 *
 * usage: limit FILE [THREADS]   (default: the cores this process may use)
 * Prints the sum of all bytes, so that nothing is left out. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <immintrin.h>
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

enum { block = 64 * 1024, most = 64 };

struct range {
    int fd;
    off_t from, to;
    uint64_t sum;
};

__attribute__((target("avx2"))) static uint64_t sum_avx2(const unsigned char *p,
                                                          size_t n)
{
    __m256i acc = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        acc = _mm256_add_epi64(
            acc, _mm256_sad_epu8(_mm256_loadu_si256((const __m256i *)(p + i)),
                                 _mm256_setzero_si256()));
    uint64_t lanes[4];
    _mm256_storeu_si256((__m256i *)lanes, acc);
    uint64_t s = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (; i < n; ++i)
        s += p[i];
    return s;
}

static uint64_t sum_plain(const unsigned char *p, size_t n)
{
    uint64_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s += p[i];
    return s;
}

static int have_avx2;

static void *work(void *arg)
{
    struct range *r = arg;
    unsigned char *buf = malloc(block);
    if (buf == NULL)
        return NULL;
    for (off_t at = r->from; at < r->to;) {
        size_t want = r->to - at < block ? (size_t)(r->to - at) : block;
        ssize_t got = pread(r->fd, buf, want, at);
        if (got <= 0)
            break;
        r->sum += have_avx2 ? sum_avx2(buf, (size_t)got)
                            : sum_plain(buf, (size_t)got);
        at += got;
    }
    free(buf);
    return NULL;
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return 2;
    cpu_set_t cpus;
    int n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    if (argc > 2)
        n = atoi(argv[2]);
    n = n < 1 ? 1 : n > most ? most : n;
    __builtin_cpu_init();
    have_avx2 = __builtin_cpu_supports("avx2");
    struct range r[most];
    pthread_t t[most];
    for (int k = 0; k < n; ++k) {
        r[k] = (struct range){fd, st.st_size * k / n, st.st_size * (k + 1) / n, 0};
        if (k > 0 && pthread_create(&t[k], NULL, work, &r[k]) != 0)
            return 2;
    }
    work(&r[0]);
    uint64_t sum = r[0].sum;
    for (int k = 1; k < n; ++k) {
        pthread_join(t[k], NULL);
        sum += r[k].sum;
    }
    printf("%llu\n", (unsigned long long)sum);
    return 0;
}
