// The target file's rule for a pull request's comment (kommentar =
// "ab 64"), which the comment action reads, checked here as the action
// checks its input of that name.
#ifndef MURVELIN_COMMENT_RULE_H
#define MURVELIN_COMMENT_RULE_H

#include <string_view>

namespace murvelin {

// Whether s is a rule the comment action takes: immer, nie, "ab SIZE"
// (64, 0x40, 1K, 2M) or "ab SHARE" (0,5% or 0.5 %, to thousandths), not
// zero; blanks around it as the action reads them.
bool comment_rule(std::string_view s);

} // namespace murvelin

#endif
