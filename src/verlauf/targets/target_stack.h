// A target's stack keys in the target file: stapel_max, aufrufe,
// stapel_unsicher and the table [ziel.NAME.stapel] (wurzeln, indirekt,
// rekursion, dynamisch, rahmen, ausnahmerahmen, ebenen), each by its
// German or English name.
#ifndef MURVELIN_TARGET_STACK_H
#define MURVELIN_TARGET_STACK_H

#if MURVELIN_TARGET_FILE

#include <filesystem>
#include <string>

#include <toml++/toml.h>

#include "verlauf/targets/targets.h"

namespace murvelin {

// The target table's stack keys: stapel_max, aufrufe, stapel_unsicher and
// stapel, each nullptr where not given, with its name as written.
struct stack_nodes {
    const toml::node *node[4];
    std::string written[4];
};

// Reads them into t.stack; top is the file's key as written ("ziel"),
// table the target's as a message names it ("[ziel.app]"), has_elf
// whether the target names its ELF file. false (told with the file, line
// and column) on any error, or for a key that would judge nothing.
bool read_stack_keys(const char *file, const std::filesystem::path &folder,
                     const std::string &top, const std::string &table,
                     const stack_nodes &given, bool has_elf, target_spec &t);

} // namespace murvelin

#endif

#endif
