// What makes two builds comparable: the compilers that wrote the ELF
// file (the identifications in its .comment section; a clang build linked
// with newlib carries GCC's too), and where the target file gives them,
// the build type and a hash of the compile flags. Where base and head
// differ in it, growth is not the change's own doing: a growth failure
// becomes a warning.
#ifndef MURVELIN_FINGERPRINT_H
#define MURVELIN_FINGERPRINT_H

#include <cstddef>
#include <string>
#include <vector>

namespace murvelin {

struct fingerprint {
    std::vector<std::string> compilers; // sorted, each once
    std::string build_type, flags_hash; // empty: not known
};

// The identifications in a .comment section's bytes, NUL-separated, sorted
// and each once (empty strings passed over); false where the last is not
// ended by its NUL (a damaged section).
bool comment_strings(const char *bytes, std::size_t n,
                     std::vector<std::string> &out);

// An identification shortly, where its version can be read: "GCC: (Arm
// GNU Toolchain 12.2.Rel1) 12.2.1 20221205" as "GCC 12.2.1", "Debian clang
// version 14.0.6" as "clang 14.0.6"; any other as it is.
std::string short_compiler(const std::string &id);

// A fingerprint's compilers for people: their short forms joined by ", "
// (the whole identifications where the short ones would not tell base and
// head apart).
std::string compilers_text(const std::vector<std::string> &ids, bool whole);

// What differs between two fingerprints: only what both know.
struct print_difference {
    bool compilers = false, build_type = false, flags = false;
    bool any() const { return compilers || build_type || flags; }
};

print_difference differences(const fingerprint &before,
                             const fingerprint &after);

struct target;

// A region's target ("fw.ram_statisch", "fw.FLASH") without fingerprints
// of its own takes its target's: one build made both (print_of_parent).
void inherit_prints(std::vector<target> &targets);

// Where t's base and build have fingerprints that differ, a growth failure
// becomes a warning (t.growth_forgiven set); a target over its budget
// stays over.
void forgive_growth(target &t);

} // namespace murvelin

#endif
