// The output forms of the history (the form of history/form.h): a table
// for people, CSV and JSON for programs; and the one choice among them.
#ifndef MURVELIN_FORMS_H
#define MURVELIN_FORMS_H

#include <memory>

#include "verlauf/history/form.h"
#include "verlauf/render/output_form.h"

namespace murvelin {

// The table for people, in the run's language: a header before the first
// row, the summary after.
std::unique_ptr<form> make_table(const form_setup &f);

// RFC 4180, CR LF after every record; every field a number or a date.
// f.out is set to binary: the CR LF written as such.
std::unique_ptr<form> make_csv(const form_setup &f);

// One JSON object (RFC 8259), written entry by entry.
std::unique_ptr<form> make_json(const form_setup &f);

// The history's rows in the form asked for (the table for any form it
// does not take), its chart as SVG.
history_writer history_writer_for(output_form form);

} // namespace murvelin

#endif
