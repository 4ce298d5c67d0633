// The "Memory Configuration" table of a GNU ld map file (-Wl,-Map=...):
// each memory region of the linker script with its origin, length and
// attributes, so that budgets need no configuration of their own; and the
// output sections its "Linker script and memory map" lists, to tell
// whether an ELF file is the one that link wrote.
#ifndef MURVELIN_LINKER_MAP_H
#define MURVELIN_LINKER_MAP_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace murvelin {

struct memory_region {
    std::string name;
    std::uint64_t origin = 0, length = 0;
    std::string attributes; // "rx", "xrw", "rw !x"
};

// Whether the region's attributes let it be written: RAM.
bool writable(const memory_region &r);

// The regions of the map text, *default* and those of no length left out
// (a region that can hold nothing has no budget to judge). false, with why
// in the run's language, where the text has no such table, a row is none or no
// region remains.
bool read_memory_map(const std::string &text, std::vector<memory_region> &out,
                     std::string &why);

// An output section as the map lists it; load is its address where the
// map names no load address.
struct map_section {
    std::string name;
    std::uint64_t address = 0, size = 0, load = 0;
};

// The output sections of the map text that have an address, in its order
// (a name too long for its column wraps the numbers onto the next line),
// and the output's format ("elf32-littlearm") where the map names one.
// false where the text lists no sections (a table of regions alone).
// Linear in the text, whatever it holds.
bool read_map_sections(const std::string &text, std::vector<map_section> &out,
                       std::string &format);

// A text given in blocks, front to back, cut into its lines (without the
// '\n' that ends each), each line once: a line that a block's end cuts is
// kept until its end comes, as far as its first longest bytes. A line the
// reader passes by is never kept, however many blocks it spans.
class map_lines {
  public:
    explicit map_lines(std::size_t longest = std::size_t{4} << 20)
        : most(longest)
    {
    }

    // The next bytes of the text (they must stay until next has used them
    // up).
    void give(std::string_view block) { rest = block; }
    // The next whole line of the bytes given into line: false once they are
    // used up. At each line's start pass(first) says whether the line is
    // passed by (first '\n' for an empty line); with indented, every line
    // that begins with a blank is passed by without asking, found by a fast
    // search.
    template <class Pass>
    bool next(std::string_view &line, bool indented, Pass pass);
    // At the text's end: a last line without its '\n'.
    bool last(std::string_view &line);
    // Whether the line last given was longer than longest (it is given cut
    // there).
    bool too_long() const { return longer; }

  private:
    bool start(bool indented);
    void keep(std::string_view part);
    std::string_view whole(std::string_view part);
    std::size_t most;
    std::string_view rest;
    std::string cut;       // the start of a line a block's end cut
    std::string held;      // a cut line given whole
    bool passing = false;  // the cut line is one passed by
    bool cut_over = false; // the cut line is longer than most
    bool longer = false;
};

template <class Pass>
bool map_lines::next(std::string_view &line, bool indented, Pass pass)
{
    while (!rest.empty()) {
        if (!passing && cut.empty()) {
            if (!start(indented))
                return false; // the bytes end inside an indented line
            passing = pass(rest[0]);
        }
        std::size_t end = rest.find('\n');
        std::string_view part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view()
                                             : rest.substr(end + 1);
        if (passing)
            passing = end == std::string_view::npos;
        else if (end == std::string_view::npos)
            keep(part);
        else {
            line = whole(part);
            return true;
        }
    }
    return false;
}

struct elf_file;
struct elf_memory;
struct placed_section;

// A map's text read in blocks, front to back, each line once: its regions
// and, where asked, the listing's sections, as read_memory_map and
// read_map_sections find them in the whole text. It keeps a line that a
// block's end cuts (but one of the listing's indented lines, which say
// nothing of its sections), not the text; a line is read as far as its
// first 4 MiB.
struct map_reader {
    // Sections: whether the listing is wanted.
    explicit map_reader(bool sections);

    // The memory of the ELF file that the map is to be checked against
    // (map_contradiction; it must outlive the read): the read may then end
    // once each of its sections has one in the map that agrees and the
    // output's format is named, as nothing that follows (debug sections,
    // the cross reference) can contradict.
    void check_against(const elf_memory &of);
    // Whether the table of regions is read (what follows changes none).
    bool regions_read() const { return regions_state == 2; }

    // The next bytes of the text; false once nothing that was asked for
    // can change: the rest need not be read.
    bool take(std::string_view bytes);
    // The text's end: a last line without a line end is read.
    void finish();

    // Once the regions are read (after finish at the latest), as
    // read_memory_map gives them.
    bool regions_ok = false;
    std::vector<memory_region> regions;
    std::string why;
    // After finish, as read_map_sections gives them (listed its result).
    bool listed = false;
    std::vector<map_section> sections;
    std::string format;

  private:
    void line(std::string_view l);
    void region_row(std::string_view l);
    void listing_row(std::string_view l);
    bool done() const;
    void add(map_section s);
    void end_regions();
    void agree(const map_section &s);
    bool relevant(char first) const;
    bool indented_passed() const;
    bool want_sections;
    bool named_format = false; // an OUTPUT line gave the format
    int regions_state = 0;     // 0 before the table, 1 in it, 2 past it
    bool head = false;         // the table's header read
    std::size_t number = 0;
    int listing_state = 0; // 0 before the listing, 1 in it, 2 past it
    std::string pending;   // a name whose numbers wrapped
    map_lines lines;
    // The ELF file's sections by name, each with whether one agrees.
    std::vector<std::pair<const placed_section *, bool>> wanted;
    std::size_t agreed = 0;
    bool watching = false;
};

// Where the map's sections contradict the ELF file e (m its memory): why,
// in the run's language; "" where they agree. Every allocated section of e that
// the map names must have one of that name at its address, of its size and,
// where it holds bytes, loaded where it is; the format must fit e's class
// and byte order; at least one section must be in both. A section the
// map does not name (one added after the link) contradicts nothing.
std::string map_contradiction(const std::vector<map_section> &sections,
                              const std::string &format, const elf_file &e,
                              const elf_memory &m);

// A section of m that lies in no region of the map: at its run address
// (load false), or where its bytes are loaded from (load true).
struct unplaced_section {
    std::string name;
    std::uint64_t address = 0, size = 0;
    bool load = false;
};

// The sections of m whose run address, or load address where it holds
// bytes loaded from elsewhere, lies in no region: each once, in m's
// order. They count in no region's figure.
std::vector<unplaced_section>
unplaced_sections(const elf_memory &m, const std::vector<memory_region> &map);

} // namespace murvelin

#endif
