/* Turns a command line into its number and a buffer into an order-dependent checksum. */
int parse_line(const char *line, unsigned n);
int checksum(const char *data, unsigned n);
