/* Adds helper at x and x + 1: 1 gives 4 + 7. */
static __attribute__((noinline)) int helper(int x) { return x * 3 + 1; }
int filter_a(int x) { return helper(x) + helper(x + 1); }
