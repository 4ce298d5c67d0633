// The escaping of every output format, once each: a target's or a log's
// name is bytes, the reports are text (UTF-8), and no name may change
// what a report says (open a link, a tag, a cell, a field).
#ifndef MURVELIN_ESCAPE_H
#define MURVELIN_ESCAPE_H

#include <cstdio>
#include <string>

namespace murvelin {

// Valid UTF-8 with anything else as U+FFFD, and no control characters.
std::string clean_text(const std::string &s);

// s as a JSON string: quoted, escaped, control characters as \u00XX and
// bytes that are no UTF-8 as \ufffd, so that the output is valid whatever
// the name holds.
std::string json_quoted(const std::string &s);

// The same, appended to out.
void append_json_quoted(std::string &out, const std::string &s);

// s as XML character data or an attribute value: escaped, and what XML 1.0
// cannot hold (bytes that are no UTF-8, control characters, U+FFFE and
// U+FFFF) as U+FFFD.
void xml_text(std::FILE *out, const char *s);
std::string xml_escaped(const std::string &text);

// A name in Markdown as plain text: ASCII punctuation escaped, the three
// HTML characters as entities, so that no name can open a link, a tag or a
// table cell.
std::string markdown_text(const std::string &s);

// The program's own text in Markdown (a base, a revision): only what would
// start markup is escaped, so that "git:origin/main" reads as it is; a
// mention (@) is kept from notifying anyone.
std::string markdown_plain(const std::string &s);

// A CSV field (RFC 4180) of a cleaned name: quoted where it holds a comma
// or a quote.
std::string csv_field(const std::string &s);

} // namespace murvelin

#endif
