// libFuzzer target: random bytes as a linker's map, read whole and in
// blocks of 1 to 64 bytes: the same regions, sections, format and input
// sections at every cut; and its lines, as map_lines gives them with a
// small bound, the ones a plain split of the whole text has.
#include "elf/linker_map.h"
#include "elf/map_inputs.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace murvelin;

namespace {

// Flattens all that is compared of a reader into one string, so that two readers are checked with
// a single comparison and a mismatch can be printed as it stands. A field left out here would go
// unchecked.
std::string shown(const map_reader &r)
{
    std::string s = std::to_string(r.regions_ok) + r.why + "|";
    for (const memory_region &m : r.regions)
        s += m.name + ":" + std::to_string(m.origin) + ":" +
             std::to_string(m.length) + ":" + m.attributes + " ";
    s += "|" + std::to_string(r.listed) + r.format + "|";
    for (const map_section &m : r.sections)
        s += m.name + ":" + std::to_string(m.address) + ":" +
             std::to_string(m.size) + ":" + std::to_string(m.load) + " ";
    return s;
}

// The same for the input sections, with the outcome and its reason in front; a fill is told from a
// real input by the f before the line's end.
std::string shown(bool ok, const std::string &why,
                  const std::vector<map_output> &all)
{
    std::string s = std::to_string(ok) + why + "|";
    for (const map_output &o : all) {
        s += o.name + " " + std::to_string(o.address) + " " +
             std::to_string(o.size) + "\n";
        for (const map_input &in : o.inputs)
            s += " " + in.section + "|" + in.file + "|" +
                 std::to_string(in.address) + "|" + std::to_string(in.size) +
                 (in.fill ? "f\n" : "\n");
    }
    return s;
}

// The reference's rule for lines to leave out, judged by the first character alone.
bool passed(char first, bool indented, char pass)
{
    return (indented && (first == ' ' || first == '\t')) || first == pass;
}

// Does not return: the abort is what makes libFuzzer record the input.
void differ(const char *what, const std::string &a, const std::string &b)
{
    std::fprintf(stderr, "%s:\n%s\n---\n%s\n", what, a.c_str(), b.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    // Every choice below comes from the input's own bytes, so that a finding replays exactly.
    std::uint32_t seed = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        seed = (seed ^ data[i]) * 16777619u;
    const std::size_t block = 1 + seed % 64;
    const std::string_view all(text);

    for (bool sections : {false, true}) {
        map_reader whole(sections);
        whole.take(all);
        whole.finish();
        map_reader cut(sections);
        // A false from take ends the feeding early, but finish still runs before anything is
        // compared.
        for (std::size_t at = 0; at < size; at += block)
            if (!cut.take(all.substr(at, block)))
                break;
        cut.finish();
        if (shown(whole) != shown(cut))
            differ("map_reader", shown(whole), shown(cut));
    }

    std::vector<map_output> whole_inputs;
    std::string whole_why;
    bool whole_ok = read_map_inputs(all, whole_inputs, whole_why);
    std::vector<map_output> cut_inputs;
    map_inputs_reader r(cut_inputs);
    for (std::size_t at = 0; at < size; at += block)
        if (!r.take(all.substr(at, block)))
            break;
    std::string cut_why;
    bool cut_ok = r.finish(cut_why);
    if (shown(whole_ok, whole_why, whole_inputs) !=
        shown(cut_ok, cut_why, cut_inputs))
        differ("map_inputs_reader", shown(whole_ok, whole_why, whole_inputs),
               shown(cut_ok, cut_why, cut_inputs));

    // Block size, bound, indentation and pass character come from separate bits of the seed, so
    // that they vary independently.
    const std::size_t longest = 1 + (seed >> 8) % 16;
    const bool indented = (seed >> 12) & 1;
    const char pass = static_cast<char>(seed >> 16);
    std::string want;
    for (std::size_t from = 0; from < size;) {
        std::size_t end = text.find('\n', from);
        std::string l = text.substr(
            from, end == std::string::npos ? std::string::npos : end - from);
        // An empty line counts as starting with its newline. With a bound of 4, "abcdef" gives
        // "abcd*|" and "abcd" gives "abcd|".
        if (!passed(l.empty() ? '\n' : l[0], indented, pass))
            want += l.substr(0, longest) + (l.size() > longest ? "*|" : "|");
        // Text after the last newline is a line too, but a newline at the very end opens no
        // further one: from then equals size.
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    map_lines lines(longest);
    std::string got;
    std::string_view l;
    // Passes false for indented because next gets that flag itself.
    auto is_passed = [&](char first) { return passed(first, false, pass); };
    for (std::size_t at = 0; at < size; at += block) {
        lines.give(all.substr(at, block));
        // Each block is drained before the next is given.
        while (lines.next(l, indented, is_passed))
            got.append(l).append(lines.too_long() ? "*|" : "|");
    }
    // The reference filters an unended final line as well, so last must give none that is to be
    // passed, though it is handed no filter.
    if (lines.last(l))
        got.append(l).append(lines.too_long() ? "*|" : "|");
    if (got != want)
        differ("map_lines", want, got);
    return 0;
}
