/* The machine's own floor for counting a file: what it costs to bring
 * every byte of it to a core and look at it once, by the fastest of a few
 * ways of reading. murvelin's time is judged against the fastest, measured
 * in the same run.
 *
 * usage: limit WAY FILE [THREADS]   (default: the cores this process may use)
 *
 * WAY is one of
 *   pread     positioned reads into a page-aligned 64 KiB block a thread;
 *   mmap      the file mapped (MADV_SEQUENTIAL), its pages faulted in as
 *             they are summed;
 *   populate  the file mapped with MAP_POPULATE: every page mapped by the
 *             one call, before the threads start;
 *   prefault  the file mapped, each range's pages mapped by its own thread
 *             (MADV_POPULATE_READ, Linux 5.14) before it is summed.
 * Every way takes ranges of 1 MiB from a counter as threads free up, so
 * that a thread on a busy core holds no other back, and sums every byte
 * with an unrolled loop of four AVX2 accumulators (plain C without AVX2).
 * Prints the sum of all bytes, the same for every way, so that nothing is
 * left out. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <immintrin.h>
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

enum { block = 64 * 1024, most = 64, page = 4096 };
enum way { by_pread, by_mmap, by_populate, by_prefault };

static const off_t range_size = (off_t)1 << 20;

struct job {
    int fd;
    enum way way;
    off_t size;
    const unsigned char *map;
    int have_avx2;
    unsigned ranges;
    unsigned next; /* the next range not taken, by __atomic */
};

struct worker {
    struct job *job;
    uint64_t sum;
};

__attribute__((target("avx2"))) static uint64_t sum_avx2(const unsigned char *p,
                                                          size_t n)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        const __m256i *v = (const __m256i *)(p + i);
        a0 = _mm256_add_epi64(a0, _mm256_sad_epu8(_mm256_loadu_si256(v), zero));
        a1 = _mm256_add_epi64(a1,
                              _mm256_sad_epu8(_mm256_loadu_si256(v + 1), zero));
        a2 = _mm256_add_epi64(a2,
                              _mm256_sad_epu8(_mm256_loadu_si256(v + 2), zero));
        a3 = _mm256_add_epi64(a3,
                              _mm256_sad_epu8(_mm256_loadu_si256(v + 3), zero));
    }
    __m256i acc = _mm256_add_epi64(_mm256_add_epi64(a0, a1),
                                   _mm256_add_epi64(a2, a3));
    uint64_t lanes[4];
    _mm256_storeu_si256((__m256i *)lanes, acc);
    uint64_t s = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (; i < n; ++i)
        s += p[i];
    return s;
}

static uint64_t sum_plain(const unsigned char *p, size_t n)
{
    uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += p[i];
        s1 += p[i + 1];
        s2 += p[i + 2];
        s3 += p[i + 3];
    }
    for (; i < n; ++i)
        s0 += p[i];
    return s0 + s1 + s2 + s3;
}

static uint64_t sum(const struct job *j, const unsigned char *p, size_t n)
{
    return j->have_avx2 ? sum_avx2(p, n) : sum_plain(p, n);
}

static void *work(void *arg)
{
    struct worker *w = arg;
    struct job *j = w->job;
    unsigned char *buf = NULL;
    if (j->way == by_pread && posix_memalign((void **)&buf, page, block) != 0)
        return NULL;
    for (unsigned k; (k = __atomic_fetch_add(&j->next, 1, __ATOMIC_RELAXED)) <
                     j->ranges;) {
        off_t from = (off_t)k * range_size;
        off_t to = from + range_size < j->size ? from + range_size : j->size;
        if (j->way != by_pread) {
            if (j->way == by_prefault)
                madvise((void *)(j->map + from), (size_t)(to - from),
                        MADV_POPULATE_READ);
            w->sum += sum(j, j->map + from, (size_t)(to - from));
            continue;
        }
        for (off_t at = from; at < to;) {
            size_t want = to - at < block ? (size_t)(to - at) : block;
            ssize_t got = pread(j->fd, buf, want, at);
            if (got <= 0)
                break;
            w->sum += sum(j, buf, (size_t)got);
            at += got;
        }
    }
    free(buf);
    return NULL;
}

int main(int argc, char **argv)
{
    static const char *const names[] = {"pread", "mmap", "populate",
                                        "prefault"};
    if (argc < 3)
        return 2;
    struct job j = {0};
    unsigned w = 0;
    while (w < 4 && strcmp(argv[1], names[w]) != 0)
        ++w;
    if (w == 4)
        return 2;
    j.way = (enum way)w;
    j.fd = open(argv[2], O_RDONLY);
    struct stat st;
    if (j.fd < 0 || fstat(j.fd, &st) != 0)
        return 2;
    j.size = st.st_size;
    cpu_set_t cpus;
    int n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    if (argc > 3)
        n = atoi(argv[3]);
    n = n < 1 ? 1 : n > most ? most : n;
    __builtin_cpu_init();
    j.have_avx2 = __builtin_cpu_supports("avx2");
    j.ranges = (unsigned)((j.size + range_size - 1) / range_size);
    if (j.way != by_pread && j.size > 0) {
        void *m = mmap(NULL, (size_t)j.size, PROT_READ,
                       MAP_SHARED | (j.way == by_populate ? MAP_POPULATE : 0),
                       j.fd, 0);
        if (m == MAP_FAILED)
            return 2;
        madvise(m, (size_t)j.size, MADV_SEQUENTIAL);
        j.map = m;
    }
    struct worker r[most];
    pthread_t t[most];
    for (int k = 0; k < n; ++k) {
        r[k] = (struct worker){&j, 0};
        if (k > 0 && pthread_create(&t[k], NULL, work, &r[k]) != 0)
            return 2;
    }
    work(&r[0]);
    uint64_t total = r[0].sum;
    for (int k = 1; k < n; ++k) {
        pthread_join(t[k], NULL);
        total += r[k].sum;
    }
    printf("%llu\n", (unsigned long long)total);
    return 0;
}
