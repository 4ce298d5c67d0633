// The pieces of the comparison's report that its forms share: kept
// within render/, where compare_report.cpp writes the table and the
// machine forms and compare_markdown.cpp the Markdown a pull request
// shows.
#ifndef MURVELIN_COMPARE_PARTS_H
#define MURVELIN_COMPARE_PARTS_H

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "verlauf/judge/compare.h"
#include "verlauf/render/json_text.h"
#include "words/words.h"

namespace murvelin {
namespace compare_parts {

__extension__ using wide = unsigned __int128;

std::string number(std::uint64_t v);
std::string signed_change(const target &t, bool with_plus);
// bytes / max in percent with the decimal point given: "95,0".
std::string share(const target &t, char decimal_point);
// The decimal point of numbers for people, in the language of the run.
char point();
// The word for n things: one of them or many.
const char *count_word(std::uint64_t n, word one, word many);
bool has_change(const target &t);
bool has_share(const target &t);
std::string percent_of_change(const target &t, char decimal_point,
                              bool with_plus);
// The verdict of the whole comparison, for people.
const char *verdict(const report_summary &s);
// "3 Ziele, 1 ueber dem Maximum, ...": the summary's counts.
std::string counts(const report_summary &s);
// A growth limit for people: "512 Bytes", "1,5 %".
std::string limit_text(const growth_limit &g);

// A Markdown table's head: its columns' names and their alignments.
std::string markdown_head(std::initializer_list<word> columns,
                          const char *alignments);

void write_markdown(std::FILE *out, const report &r);

// Growth accepted on purpose (compare_accept.cpp), each piece empty where
// nothing was accepted: a target's line, "fw: Zuwachs bis 2048 Bytes
// akzeptiert: USB-Stack"; the block of such lines and of the trailers
// that said too little, after a table or a Markdown table; a target's
// JSON member "accepted"; the report's "trailer_errors" list; whether a
// target's growth was accepted; a CSV row's two fields (",BYTES,REASON").
std::string accepted_note(const target &t);
std::string accepted_block(const report &r, bool markdown);
void add_accepted(json_object &o, const target &t);
std::string trailer_errors_json(const report &r);
bool any_accepted(const report &r);
std::string accepted_csv(const target &t);

} // namespace compare_parts
} // namespace murvelin

#endif
