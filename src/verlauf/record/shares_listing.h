// Whose the bytes of a build are, kept beside its log as STEM.anteile.tsv
// (as its symbols are), so that a comparison finds the base's attribution
// as it finds the base's log:
//
//   # murvelin-anteile 1<TAB>4420, Byte, Fri Dec 25 17:20:00 2026
//   component<TAB>libring.a<TAB>38<TAB>0
//   archive<TAB>libring.a<TAB>38<TAB>0
//   object<TAB>ring.o<TAB>30<TAB>0
//   object<TAB>ring_count.o<TAB>8<TAB>0
//   fill<TAB><TAB>73<TAB>0
//   unattributed<TAB><TAB>0<TAB>0
//   lto<TAB><TAB>0<TAB>0
//   total<TAB><TAB>4420<TAB>448
//
// level, name, flash and RAM bytes, a line each; a component's archives
// and an archive's objects follow it, in the tree's order (no symbols:
// a comparison shows objects). The three buckets once each, the total
// last, equal to all above it. Tab, line end and backslash in a name as
// \t, \n, \\.
#ifndef MURVELIN_SHARES_LISTING_H
#define MURVELIN_SHARES_LISTING_H

#include <optional>
#include <string>

#include "verlauf/judge/compare.h"
#include "verlauf/judge/shares.h"

namespace murvelin {

constexpr const char *shares_start = "# murvelin-anteile ";

// The listing beside a log: "build/fw.groesse.log" gives
// "build/fw.anteile.tsv".
std::string shares_listing_path(const std::string &log);

// The listing of t, down to its objects, for the build whose entry is
// entry.
std::string shares_listing_text(const share_tree &t, const std::string &entry);

// The tree of a listing (objects without symbols) and its build's entry;
// false, with why in the language of the run, where the text is none or
// damaged (a level out of place, a sum that does not add up, a cut).
bool read_shares_listing(const std::string &text, share_tree &out,
                         std::string &entry, std::string &why);

// The attribution of a build (its symbols, its memory, its compile units,
// its map linker_map) written beside log for the build whose entry is entry,
// the map's paths taken from where ld ran and shown from the rules' root (the
// target file's folder), so that two checkouts name them alike; false (told)
// where the map cannot be read or the listing written. A map that lists no
// input sections leaves none (and true).
struct listed_build {
    const char *elf = nullptr; // its name, for its compile units
    const elf_file *file = nullptr;
    const symbol_list *symbols = nullptr;
    const elf_memory *memory = nullptr;
};
bool save_shares_listing(const std::string &log, const listed_build &b,
                         const char *linker_map, const share_rules *rules,
                         const std::string &entry);

// The components of the target of log against its base's, from both
// listings beside their logs, each of its log's last build; false where
// one is missing or of another build (untold), or damaged (told, and left
// out the same way: never a figure from it).
bool compare_shares_listings(const std::string &log,
                             const std::string &base_log, target_shares &t);

// As compare_shares_listings, the base's listing given as text (from the
// notes), of the build whose entry is base_entry; a damaged one is told.
bool compare_with_shares(const std::string &log, const std::string &base,
                         const std::string &base_entry, target_shares &t);

// The text of the listing beside log where it is of the log's last build
// (for the notes, in the block of shares_block(target)); none where there
// is no such listing.
std::optional<std::string> shares_of_build(const std::string &log);

// The tree of the listing beside log where it is of the log's last
// build; none where there is none or it is of another build (untold), or
// it is damaged (told).
std::optional<share_tree> kept_shares(const std::string &log);

// The name of a target's block of shares in the notes, beside its
// symbols' block: "fw@anteile".
std::string shares_block(const std::string &target);

} // namespace murvelin

#endif
