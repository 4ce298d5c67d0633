// The history as CSV (RFC 4180: CR LF after every record) for programs.
#ifndef MURVELIN_CSV_H
#define MURVELIN_CSV_H

#include "history.h"

void csv_begin(view &v);
void csv_row(view &v, const row &r);
void csv_end(view &v, const summary &s);

#endif
