/*
 * Reads a map's "Linker script and memory map" down to the input sections, fills and script data
 * of each output section, and finds the bytes of an output that none of them covers. The reader's
 * line sorts each line of the listing by its indentation: none goes to output_line, one blank to
 * input_line, more to deep_line. These work through a short-lived listing whose references reach
 * the reader's own state, so a wrapped name or an open output carries over from line to line and
 * from block to block. Call take until it returns false, then finish, which gives the verdict;
 * gaps_of needs just one output.
 */
#include "elf/map_inputs.h"

#include <algorithm>

#include "util/numbers.h"
#include "words/words.h"

namespace murvelin {

namespace {

constexpr std::string_view listing_title = "Linker script and memory map";
constexpr std::string_view cref_title = "Cross Reference Table";

bool blank(char c)
{
    // '\r' counts as a blank here, so a CR at a line's end does not become part of a word.
    return c == ' ' || c == '\t' || c == '\r';
}

// The words of a line, split at blanks, at most most of them; the rest
// (from the last word on) is the line after the words before it.
std::vector<std::string_view> words_of(std::string_view line, std::size_t most,
                                       std::string_view &rest)
{
    std::vector<std::string_view> w;
    std::size_t i = 0;
    rest = {};
    while (w.size() < most) {
        while (i < line.size() && blank(line[i]))
            ++i;
        if (i == line.size())
            break;
        std::size_t start = i;
        while (i < line.size() && !blank(line[i]))
            ++i;
        w.push_back(line.substr(start, i - start));
        // Keeps a file name with blanks whole: for ".text 0x100 0x10 my dir/a.o" and most 4 the
        // fourth word is "my", while rest is "my dir/a.o".
        rest = line.substr(start);
    }
    while (!rest.empty() && blank(rest.back()))
        rest.remove_suffix(1);
    return w;
}

// A number as ld writes one: "0x" and up to sixteen hex digits.
bool read_hex(std::string_view w, std::uint64_t &v)
{
    return w.size() > 2 && w.size() <= 18 && w[0] == '0' && w[1] == 'x' &&
           read_number(w.data() + 2, w.size() - 2, 16, v);
}

bool is_data(std::string_view w)
{
    return w == "BYTE" || w == "SHORT" || w == "LONG" || w == "QUAD" ||
           w == "SQUAD";
}

// The listing's lines, one at a time, as a parse of them needs.
struct listing {
    std::vector<map_output> &out;
    std::string &pending_input;
    std::string &pending_output;
    bool &in_output;

    void add(map_input in)
    {
        // in_output is set in this struct only right after a push to out, so out.back() exists.
        // Inputs of no bytes are dropped.
        if (in_output && in.size != 0)
            out.back().inputs.push_back(std::move(in));
    }

    void output_line(std::string_view line)
    {
        std::string_view rest;
        std::vector<std::string_view> w = words_of(line, 3, rest);
        std::uint64_t address = 0;
        std::uint64_t size = 0;
        // Closed first, so inputs after an unindented line that is no output row are not credited
        // to the output before it.
        in_output = false;
        pending_input.clear();
        pending_output.clear();
        // Words after the third, such as "load address" and its number, do not matter here.
        if (w.size() == 3 && read_hex(w[1], address) && read_hex(w[2], size)) {
            out.push_back({std::string(w[0]), address, size, {}});
            in_output = true;
        } else if (w.size() == 1 && w[0] != "LOAD") {
            // The output opens once deep_line finds its numbers on the next line.
            pending_output = std::string(w[0]);
        }
    }

    void input_line(std::string_view line)
    {
        std::string_view rest;
        std::vector<std::string_view> w = words_of(line, 4, rest);
        pending_input.clear();
        pending_output.clear();
        if (w.empty() || w[0].find('(') != std::string_view::npos ||
            w[0] == "FILL")
            return; // a pattern of the script, or a fill's mask
        std::uint64_t address = 0;
        std::uint64_t size = 0;
        if (w.size() == 1) {
            // A name alone on its line: the address, size and file are expected on the next one.
            pending_input = std::string(w[0]);
            return;
        }
        if (w.size() < 3 || !read_hex(w[1], address) || !read_hex(w[2], size))
            return;
        if (w[0] == "*fill*") {
            add({"", "", address, size, true});
            return;
        }
        // The file is taken from rest, not w[3], which would stop at its first blank.
        add({std::string(w[0]), w.size() == 4 ? std::string(rest) : "", address,
             size, false});
    }

    // A wrapped input's or output's numbers, the script's data, or a
    // symbol or an assignment (which take no bytes).
    void deep_line(std::string_view line)
    {
        std::string_view rest;
        std::vector<std::string_view> w = words_of(line, 3, rest);
        std::uint64_t address = 0;
        std::uint64_t size = 0;
        // A symbol or assignment such as "0x08000000 main" fails at the second number and so adds
        // nothing.
        bool numbers =
            w.size() >= 2 && read_hex(w[0], address) && read_hex(w[1], size);
        // At most one of the two names is pending, since whatever sets one has cleared both.
        if (numbers && !pending_input.empty()) {
            add({pending_input, w.size() == 3 ? std::string(rest) : "", address,
                 size, false});
        } else if (numbers && !pending_output.empty()) {
            out.push_back({pending_output, address, size, {}});
            in_output = true;
        } else if (numbers && w.size() == 3 &&
                   is_data(w[2].substr(0, w[2].find(' ')))) {
            // As in "0x08000100 0x4 LONG 0x1": bytes the script itself places, kept like a fill,
            // without name or file.
            add({"", "", address, size, true});
        }
        pending_input.clear();
        pending_output.clear();
    }
};

} // namespace

bool map_inputs_reader::take(std::string_view bytes)
{
    lines.give(bytes);
    std::string_view l;
    // Before the listing only its title's line is read.
    while (place != 2 && lines.next(l, place == 0, [this](char first) {
        return place == 0 && first != listing_title[0];
    }))
        line(l);
    return place != 2;
}

bool map_inputs_reader::finish(std::string &why)
{
    std::string_view l;
    if (place != 2 && lines.last(l))
        line(l);
    // An overlong line sets place to 2, so it cannot be mistaken for a missing listing. Outputs
    // read before it remain in out.
    if (too_long)
        why = std::string(text(word::mapread_line_long));
    else if (place == 0)
        why = std::string(text(word::shr_no_listing));
    return place != 0 && !too_long;
}

void map_inputs_reader::line(std::string_view line)
{
    if (place == 0) {
        if (line.substr(0, listing_title.size()) == listing_title)
            place = 1;
        return;
    }
    // A cut line could lose part of a name or number, so reading stops. Lines before the title are
    // not held to this.
    if (lines.too_long()) {
        too_long = true;
        place = 2;
        return;
    }
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.rfind(cref_title, 0) == 0) {
        place = 2;
        return;
    }
    listing l{out, pending_input, pending_output, in_output};
    if (line.empty() ||
        line.find_first_not_of(" \t") == std::string_view::npos) {
        // A blank line drops a wrapped name but leaves the output open for the inputs that follow.
        pending_input.clear();
        pending_output.clear();
    } else if (!blank(line[0])) {
        l.output_line(line);
    } else if (line.size() > 1 && !blank(line[1])) {
        // A line of a single blank was caught above, so line[1] exists for an indented line here.
        l.input_line(line.substr(1));
    } else {
        l.deep_line(line);
    }
}

bool read_map_inputs(std::string_view map, std::vector<map_output> &out,
                     std::string &why)
{
    map_inputs_reader r(out);
    r.take(map);
    return r.finish(why);
}

// Walks the inputs by address, with next the first address not yet covered. For an output at 0x100
// of size 0x40 with inputs of 0x10 at 0x100 and 0x120, the ranges are 0x110 to 0x120 and 0x130 to
// 0x140, and uncovered is 0x20. The ends are exclusive.
map_gaps gaps_of(const map_output &o)
{
    map_gaps g;
    std::vector<const map_input *> by_address;
    for (const map_input &in : o.inputs)
        by_address.push_back(&in);
    std::stable_sort(by_address.begin(), by_address.end(),
                     [](const map_input *a, const map_input *b) {
                         return a->address < b->address;
                     });
    // A damaged listing's numbers may run past the address space: the
    // ends stop there.
    auto end_of = [](std::uint64_t at, std::uint64_t n) {
        return n > UINT64_MAX - at ? UINT64_MAX : at + n;
    };
    std::uint64_t end = end_of(o.address, o.size);
    // The flag also covers an output or input that runs past the address space and an input that
    // lies outside its output.
    g.overlaps = o.size > UINT64_MAX - o.address;
    std::uint64_t next = o.address;
    for (const map_input *in : by_address) {
        std::uint64_t in_end = end_of(in->address, in->size);
        if (in->address < next || in->address < o.address || in_end > end ||
            in->size > UINT64_MAX - in->address)
            g.overlaps = true;
        if (in->address > next && next < end) {
            // Cut at end, so an input beyond the output does not stretch the gap past it.
            g.ranges.emplace_back(next, std::min(in->address, end));
            g.uncovered += std::min(in->address, end) - next;
        }
        // An input inside an earlier one must not move next back, or covered bytes would count as
        // a gap.
        next = std::max(next, in_end);
    }
    // The tail after the last input; an output without inputs is one gap as a whole, and one of
    // size 0 has none.
    if (next < end) {
        g.ranges.emplace_back(next, end);
        g.uncovered += end - next;
    }
    return g;
}

} // namespace murvelin
