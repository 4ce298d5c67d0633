// The target file's component rules and a target's component budgets:
//
//   [komponenten]                  # the first rule by line wins
//   lwip = ["third_party/lwip/**", "liblwip.a"]
//   app = "app/**"                 # with "/": the path from the root
//   [pfade]                        # folders outside the project
//   "/opt/toolchain/arm-none-eabi/lib" = "<toolchain>"
//   [ziel.fw.komponenten]          # flash budgets, as max takes them
//   lwip = "24K"
//
// English twins: components, paths. The project's root is the file's
// folder (or the folder given for its paths).
#ifndef MURVELIN_TARGET_SHARES_H
#define MURVELIN_TARGET_SHARES_H

#if MURVELIN_TARGET_FILE

#include <filesystem>
#include <string>

#include <toml++/toml.h>

#include "verlauf/targets/targets.h"

namespace murvelin {

// [komponenten] and [pfade] of doc (by either name; the caller refuses
// both names in one file), root the project's folder. false (told with
// the file, line and column) on any error.
bool read_share_rules(const char *file, const toml::table &doc,
                      const std::filesystem::path &root, share_rules &out);

// [ziel.NAME.komponenten] (given, written its key) into t.component_max;
// table the target's as a message names it, has_map whether the target
// names its ELF file and its map. false (told) on any error.
bool read_component_budgets(const char *file, const std::string &table,
                            const toml::node *given, const std::string &written,
                            bool has_map, target_spec &t);

} // namespace murvelin

#endif

#endif
