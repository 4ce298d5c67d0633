// The forms a mode writes its result in: one, chosen on the command line;
// each mode writes those it takes.
#ifndef MURVELIN_OUTPUT_FORM_H
#define MURVELIN_OUTPUT_FORM_H

namespace murvelin {

enum class output_form { table, csv, json, markdown, junit, openmetrics };

} // namespace murvelin

#endif
