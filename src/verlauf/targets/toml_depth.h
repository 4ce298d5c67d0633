// Before a target file is parsed: the parser descends once per part of
// a dotted key and per bracket, so a key of a hundred thousand parts ends
// the process on the stack. A target file needs four parts
// ([ziel.app.bereich.boot]) and few brackets: more than max_depth of
// either is refused at its line and column. Strings and comments are
// passed over as TOML writes them.
#ifndef MURVELIN_TOML_DEPTH_H
#define MURVELIN_TOML_DEPTH_H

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

} // namespace murvelin

#endif
