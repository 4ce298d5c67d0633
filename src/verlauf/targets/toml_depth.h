// Before a target file is parsed: the parser descends once per part of
// a dotted key and per bracket, so a key of a hundred thousand parts ends
// the process on the stack. A target file needs four parts
// ([ziel.app.bereich.boot]) and few brackets: more than max_depth of
// either is refused at its line and column. Strings and comments are
// passed over as TOML writes them. And the text itself, read within a
// bound.
#ifndef MURVELIN_TOML_DEPTH_H
#define MURVELIN_TOML_DEPTH_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace murvelin {

constexpr unsigned max_depth = 32;

struct text_place {
    std::uint32_t line = 1, column = 1;
};

// Whether text holds a key of more than max_depth parts or brackets nested
// deeper; where the first such is.
bool too_deep(const std::string &text, text_place &where);

// A target file is a few dozen lines: one far larger is no target file,
// and its text is not read into memory or handed to the parser.
constexpr std::size_t max_file_size = 1 << 20;

// The file's text: read by its name in UTF-8 (wide on Windows). A FIFO or
// device is refused before it is opened (it would block or never end);
// false (told) for any failure or a file over max_file_size.
bool read_target_text(const char *name, std::string &text);

} // namespace murvelin

#endif
