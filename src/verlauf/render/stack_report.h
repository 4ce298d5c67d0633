// murvelin-verlauf --stapel: each entry point's worst-case stack with its
// deepest path and, where the bound is not certain, why; the program's
// worst case with its interrupts. A table or JSON.
#ifndef MURVELIN_STACK_REPORT_H
#define MURVELIN_STACK_REPORT_H

#include <cstdio>
#include <string>

#include "stack/stack_worst.h"
#include "verlauf/render/output_form.h"

namespace murvelin {

struct stack_view {
    const char *file;
    const stack_result *result;
};

// Where a frame came from, as --json and the kept path name it: "ci",
// "su", "code", "target file".
const char *from_name(frame_from f);

// Why a bound is not certain, in words: "indirekter Aufruf in dispatch".
std::string reason_text(const stack_program &p, const stack_reason &r);

std::string stack_table(const stack_view &v);
std::string stack_json(const stack_view &v);

// The report in form: JSON, or the table for any other form.
void write(std::FILE *out, const stack_view &v, output_form form);

} // namespace murvelin

#endif
