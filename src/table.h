// The history as a table for people, in German.
#ifndef MURVELIN_TABLE_H
#define MURVELIN_TABLE_H

#include "history.h"

void table_begin(view &v);
void table_row(view &v, const row &r);
void table_end(view &v, const summary &s);

#endif
