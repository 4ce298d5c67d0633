// The history as one JSON object (RFC 8259) for programs, written entry by
// entry.
#ifndef MURVELIN_JSON_H
#define MURVELIN_JSON_H

#include "history.h"

void json_begin(view &v);
void json_row(view &v, const row &r);
void json_end(view &v, const summary &s);

// s as a JSON string: quoted, escaped, and bytes that are no UTF-8 as
// U+FFFD, so that the output is valid whatever the file name holds.
void json_string(std::FILE *out, const char *s);

#endif
