/* A small piece of a network stack. */
unsigned char tcp_window[64];
static int sent;

int tcp_send(const char *p, int n)
{
    for (int i = 0; i < n; ++i)
        tcp_window[(sent + i) & 63] = (unsigned char)p[i];
    sent += n;
    return n;
}
