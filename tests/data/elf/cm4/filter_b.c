/* Subtracts helper(x - 1) from helper(x): 5 gives -8 + 10. */
static __attribute__((noinline)) int helper(int x) { return x * x - 7 * x + 2; }
int filter_b(int x) { return helper(x) - helper(x - 1); }
