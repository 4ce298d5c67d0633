// A build's symbols kept beside its log, STEM.symbole.tsv, so that a
// comparison finds the base's as it finds the base's log (artifacts keep
// listings, not ELF files):
//
//   # murvelin-symbole 2<TAB>378, Byte, Fri Dec 25 17:20:00 2026
//   1024<TAB>object<TAB>ram<TAB>.bss<TAB>work<TAB><TAB>1024
//   256<TAB>object<TAB>flash+ram<TAB>.data<TAB>gains<TAB><TAB>256
//   634<TAB>function<TAB>flash<TAB>.text<TAB>__aeabi_dsub<TAB><TAB>634
//   630<TAB>function<TAB>flash<TAB>.text<TAB>__adddf3<TAB><TAB>0
//   8<TAB>function<TAB>flash<TAB>.text<TAB>helper<TAB>filter_a.c<TAB>8
//   6<TAB>rest<TAB>-<TAB>.text<TAB><TAB><TAB>6
//
// size, kind, memory (flash+ram: loaded from flash, run in RAM), section,
// name (as the symbol table writes it), file and the bytes a sum counts
// (the size less what rows before it cover), a line each; tab, line end
// and backslash in a field as \t, \n, \\. The header names the format's
// version and the build's entry. Version 1, without the last field and
// with ram for flash+ram, is still read (its layout not known).
#ifndef MURVELIN_SYMBOL_LISTING_H
#define MURVELIN_SYMBOL_LISTING_H

#include <optional>
#include <string>

#include "elf/symbols.h"
#include "verlauf/judge/compare.h"

namespace murvelin {

// The header's start: a file that begins so is a listing.
constexpr const char *listing_start = "# murvelin-symbole ";

// A listing's field appended to out, its tabs, line ends and backslashes
// escaped (\t, \n, \\), as every listing beside a log writes them.
void put_listing_field(std::string &out, const std::string &f);

// The fields of one line, unescaped; false for an escape that is none.
bool split_listing_line(const std::string &line,
                        std::vector<std::string> &fields);

// The listing beside a log: "build/fw.groesse.log" gives
// "build/fw.symbole.tsv".
std::string listing_path(const std::string &log);

// The listing of l for the build whose entry is entry.
std::string listing_text(const symbol_list &l, const std::string &entry);

// The listing's symbols and the entry of its build; false, with why in the
// language of the run, where text is none.
bool read_listing(const std::string &text, symbol_list &out, std::string &entry,
                  std::string &why);

// The symbols of name, an ELF file or a listing; false (told) where it is
// neither or cannot be read.
bool load_symbols(const char *name, symbol_list &out);

// The listing of name and the entry of its build; false (told) where it
// cannot be read or is none, missing true (untold) where there is none.
bool load_listing(const std::string &name, symbol_list &out, std::string &entry,
                  bool &missing);

// What changed inside the target of log against its base's log: the two
// listings beside them compared, the most largest changes kept. false
// (told) where one cannot be read; t.missing says why nothing could be
// compared (no listing, or one of another build).
bool compare_listings(const std::string &log, const std::string &base_log,
                      std::size_t most, target_symbols &t);

// The text of the listing beside log where it is of the log's last build
// (for the notes); none where there is no such listing.
std::optional<std::string> listing_of_build(const std::string &log);

// As compare_listings, the base's listing given as text (from the notes),
// of the build whose entry is base_entry.
bool compare_with_listing(const std::string &log, const std::string &base,
                          const std::string &base_entry, std::size_t most,
                          target_symbols &t);

// The most largest symbols of the listing beside log, where it is of the
// log's last build (none else); false (told) where it cannot be read.
bool largest_of_listing(const std::string &log, std::size_t most,
                        std::vector<symbol_row> &out);

} // namespace murvelin

#endif
