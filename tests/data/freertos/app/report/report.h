/* Writes one channel's value as a line; odd sinks discard it. */
void report_line(unsigned sink, unsigned channel, unsigned value);
