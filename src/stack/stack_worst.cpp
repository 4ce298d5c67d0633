/*
 * Adds up how much stack a program can need at worst, from the bounds already found for its roots.
 * worst_of sorts the roots into handlers and other entries, by declared level first and by
 * is_handler's name rule otherwise, picks the deepest of each group and sums them. The processor's
 * share per handler is a number the caller passes in; exception_frame supplies it from the ELF
 * file's machine and, on ARM, from its attributes section. uses_fpu parses that section through
 * small readers that move a shared position forward and report damage as false.
 */
#include "stack/stack_worst.h"

#include <utility>

namespace murvelin {

namespace {

bool ends_with(const std::string &s, const char *end)
{
    std::size_t n = std::char_traits<char>::length(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

} // namespace

bool is_handler(const std::string &name, std::uint16_t machine)
{
    if (machine == 83)
        return name.rfind("__vector_", 0) == 0 && name != "__vector_0";
    // "_Handler" does not match "USART1_IRQHandler", whose last eight characters are "QHandler",
    // so the second ending is tested on its own.
    return name != "Reset_Handler" &&
           (ends_with(name, "_Handler") || ends_with(name, "_IRQHandler"));
}

namespace {

// A little-endian word at at, moving past it; false past the end.
bool word_at(std::string_view a, std::size_t &at, std::uint32_t &out)
{
    if (a.size() - at < 4)
        return false;
    out = 0;
    for (std::size_t i = 4; i-- > 0;)
        out = out << 8 | static_cast<unsigned char>(a[at + i]);
    at += 4;
    return true;
}

// Seven bits per byte, lowest first, the top bit set while more follow: 0x88 0x01 gives 8 + (1 <<
// 7) = 136. False where the bytes run out or ten of them bring no last one.
bool uleb_at(std::string_view a, std::size_t &at, std::uint64_t &out)
{
    out = 0;
    for (unsigned shift = 0; at < a.size() && shift < 64; shift += 7) {
        auto b = static_cast<unsigned char>(a[at++]);
        out |= std::uint64_t{b & 0x7FU} << shift;
        if ((b & 0x80) == 0)
            return true;
    }
    return false;
}

bool string_at(std::string_view a, std::size_t &at)
{
    std::size_t end = a.find('\0', at);
    if (end == std::string_view::npos)
        return false;
    at = end + 1;
    return true;
}

// The File attributes of one "aeabi" subsection: Tag_FP_arch's value.
bool fp_arch_in(std::string_view a, std::uint64_t &fp)
{
    constexpr std::uint64_t tag_file = 1;
    constexpr std::uint64_t tag_fp_arch = 10;
    for (std::size_t at = 0; at < a.size();) {
        std::size_t start = at;
        std::uint64_t tag = 0;
        std::uint32_t size = 0;
        // size counts from the tag, so it must cover at least the tag and the size word just read,
        // and may not pass the end of a. With a smaller one, end would lie before at.
        if (!uleb_at(a, at, tag) || !word_at(a, at, size) ||
            size < at - start || size > a.size() - start)
            return false;
        std::size_t end = start + size;
        if (tag != tag_file) {
            at = end;
            continue;
        }
        // Cut at the end but not at the start: positions mean the same in attrs as in a, and no
        // reader can run on into the next block.
        std::string_view attrs = a.substr(0, end);
        while (at < end) {
            std::uint64_t t = 0;
            std::uint64_t v = 0;
            if (!uleb_at(attrs, at, t))
                return false;
            // Texts: CPU_raw_name, CPU_name, conformance, any odd tag past
            // 32; Tag_compatibility a number and a text; others a number.
            bool ok = t == 4 || t == 5 || (t > 32 && t % 2 == 1)
                          ? string_at(attrs, at)
                      : t == 32 ? uleb_at(attrs, at, v) && string_at(attrs, at)
                                : uleb_at(attrs, at, v);
            if (!ok)
                return false;
            if (t == tag_fp_arch)
                fp = v;
        }
        at = end;
    }
    return true;
}

} // namespace

bool uses_fpu(std::string_view a)
{
    if (a.empty() || a[0] != 'A')
        return false;
    std::uint64_t fp = 0;
    for (std::size_t at = 1; at < a.size();) {
        std::size_t start = at;
        std::uint32_t length = 0;
        // length counts its own four bytes: a length of 20 at position 1 leaves 16 bytes from
        // position 5 and puts the next subsection at 21.
        if (!word_at(a, at, length) || length < 4 || length > a.size() - start)
            return false;
        std::string_view sub = a.substr(at, length - 4);
        at = start + length;
        std::size_t name_end = sub.find('\0');
        if (name_end == std::string_view::npos)
            return false;
        if (sub.substr(0, name_end) == "aeabi" &&
            !fp_arch_in(sub.substr(name_end + 1), fp))
            return false;
    }
    return fp != 0;
}

std::uint64_t exception_frame(const elf_source &src, const elf_file &e)
{
    constexpr std::uint32_t sht_arm_attributes = 0x70000003;
    // Attributes are a few dozen bytes: a larger section is damaged.
    constexpr std::uint64_t largest = 1 << 16;
    if (e.machine != 40)
        return 0;
    // A section that is too large or cannot be read is passed over; 36 is the answer when no other
    // is left.
    for (const elf_section &s : e.sections) {
        if (s.type != sht_arm_attributes || s.name != ".ARM.attributes" ||
            s.size > largest)
            continue;
        std::string a(static_cast<std::size_t>(s.size), '\0');
        if (s.offset <= src.size && s.size <= src.size - s.offset &&
            src.read(src.arg, s.offset, a.data(), a.size()))
            return uses_fpu(a) ? 108 : 36;
    }
    return 36;
}

stack_worst worst_of(const stack_program &p,
                     const std::vector<root_bound> &roots,
                     std::uint16_t machine, std::uint64_t frame,
                     const std::vector<std::vector<std::size_t>> &levels)
{
    stack_worst w;
    w.exception_frame = frame;
    // Each function's declared level, levels.size() for none.
    std::vector<std::size_t> level_of(p.fns.size(), levels.size());
    for (std::size_t l = 0; l < levels.size(); ++l)
        for (std::size_t f : levels[l])
            if (f < level_of.size())
                level_of[f] = l;
    // The deepest root of each level, the handlers of none last.
    std::vector<std::optional<std::size_t>> deepest(levels.size() + 1);
    std::vector<level_worst> of_level(levels.size() + 1);
    bool certain = true;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const root_bound &b = roots[i];
        certain = certain && b.certain;
        std::size_t l = b.fn < level_of.size() ? level_of[b.fn] : levels.size();
        // A declared level makes a root a handler whatever its name; the name decides for the
        // rest.
        bool handler =
            l < levels.size() || is_handler(p.fns[b.fn].name, machine);
        if (!handler) {
            // Strictly greater, so of equal bounds the first root stays. has_entry guards the
            // first comparison, while entry is still 0 and names no root.
            if (!w.has_entry || b.bytes > roots[w.entry].bytes)
                w.entry = i;
            w.has_entry = true;
            continue;
        }
        if (!deepest[l] || b.bytes > roots[*deepest[l]].bytes)
            deepest[l] = i;
        of_level[l].handlers.push_back(i);
        of_level[l].certain = of_level[l].certain && b.certain;
        if (!w.has_handler || b.bytes > roots[w.handler].bytes)
            w.handler = i;
        w.has_handler = true;
    }
    // Levels into which no root fell are dropped. Without declared levels w.levels stays empty and
    // the handlers count once, through w.handler.
    if (!levels.empty())
        for (std::size_t l = 0; l < deepest.size(); ++l)
            if (deepest[l]) {
                of_level[l].root = *deepest[l];
                of_level[l].declared = l < levels.size();
                w.levels.push_back(std::move(of_level[l]));
            }
    // One uncertain root leaves bytes empty, as does an empty list of roots; the picks made above
    // stay filled for the caller.
    if (!certain || (!w.has_entry && !w.has_handler))
        return w;
    // Held at the largest number, as the roots' bounds are: never wrapped.
    auto add = [](std::uint64_t a, std::uint64_t b) {
        return a > UINT64_MAX - b ? UINT64_MAX : a + b;
    };
    // With an entry of 200, a frame of 36 and deepest handlers of 64 and 40 in two declared
    // levels: 200 + 100 + 76 = 376. With no levels declared, just the 64 counts: 300.
    std::uint64_t sum = w.has_entry ? roots[w.entry].bytes : 0;
    if (levels.empty() && w.has_handler)
        sum = add(sum, add(roots[w.handler].bytes, w.exception_frame));
    for (const level_worst &l : w.levels)
        sum = add(sum, add(roots[l.root].bytes, w.exception_frame));
    w.bytes = sum;
    return w;
}

} // namespace murvelin
