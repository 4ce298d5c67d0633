// The report page of a project: one self-contained HTML5 file (no request
// to anything outside it, readable without its small sorting script, from
// file:// or any static host) with one table of every target and region
// and a section for each target: its chart inline, its last builds, its
// regions, its comparison and trend.
#ifndef MURVELIN_PAGE_H
#define MURVELIN_PAGE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "verlauf/judge/compare.h"
#include "words/words.h"

namespace murvelin {

// How every page this program writes begins, in German and in English
// (its lang attribute): a file that begins with neither is someone else's
// and is never replaced by a page.
constexpr char page_start[] =
    "<!DOCTYPE html>\n<html lang=\"de\" data-murvelin-verlauf=\"1\">\n";
constexpr char page_start_en[] =
    "<!DOCTYPE html>\n<html lang=\"en\" data-murvelin-verlauf=\"1\">\n";

// The start of a page in language l.
const char *page_start_of(language l);

struct page_row {
    std::string date; // "2026-12-22 14:22:44"
    std::uint64_t bytes;
    std::string change;   // "+12", "" for the first
    std::string commit;   // in a history from the notes
    std::string accepted; // the growth noted as accepted with it, and why
};

struct page_target {
    target t;                              // judged, with its trend
    std::optional<std::uint64_t> previous; // the build before the last
    std::string chart;                     // its chart as SVG
    std::vector<page_row> rows;            // the last builds, oldest first
    std::uint64_t entries = 0;
    unsigned warn = default_warn;
    // From the symbols kept beside its log: its largest (after alone), and
    // what changed against the base's, with their summary line.
    std::vector<symbol_row> largest_symbols;
    target_symbols symbol_changes;
    std::string stack_path; // of a stack: its deepest path, or ""
    // From the shares kept beside its log: its flash as a treemap, and
    // against the base's as a diff treemap (SVG; "" for none).
    std::string treemap, diff_treemap;
};

struct page_data {
    std::string title;  // the target file's name
    std::string base;   // what the changes are against, or ""
    std::string source; // the logs, or the notes of a revision, for people
    std::vector<page_target> targets;
};

// The page in the language of the run.
std::string page_html(const page_data &p);

} // namespace murvelin

#endif
