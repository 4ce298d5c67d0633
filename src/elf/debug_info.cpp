/*
 * Turns an ELF file's DWARF entries into two answers: which compile unit covers a span of
 * addresses, and which source file declares the function or variable there. For the first,
 * debug_info reads the first entry of a unit; for the second, declarations walks a unit's entries
 * to its end. Attribute values are kept as found and resolved once the entry is read, since index
 * forms need the unit's base attributes. Both look-ups, covering and declared_files::file_of,
 * search spans sorted by start beside a running highest end, and give null where candidates
 * disagree.
 */
#include "elf/debug_info.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "elf/debug_line.h"
#include "elf/dwarf_forms.h"
#include "words/words.h"

namespace murvelin {

namespace {

using namespace dwarf;

// The unit's entry's attributes this reads, as their values.
struct unit_values {
    // Kept unresolved, with their forms: a name or address given by index needs str_base or
    // addr_base, and those may stand later in the same entry.
    value name, folder, low, high, ranges, stmt;
    bool has_low = false, has_high = false, has_ranges = false,
         has_stmt = false;
    std::uint64_t str_base = 0, addr_base = 0, rnglists_base = 0;
    // A base of 0 is a value like any other, so whether one was given is told by these flags and
    // not by the number.
    bool has_str_base = false, has_addr_base = false, has_rng_base = false;
};

// A name's string; false where it points outside its section. An absent
// name is empty; one in another file (the sup forms) is unknown, as empty.
bool name_of(const info_sections &s, const unit_values &u, const value &v,
             std::string_view &out)
{
    // Cleared first, so that the forms that give no string here leave an empty name and not
    // whatever out held before.
    out = {};
    switch (v.form) {
    case 0:
    case form_strp_sup:
    case form_gnu_strp_alt:
    case form_gnu_str_index:
        return true;
    case form_string:
        out = v.text;
        return true;
    case form_strp:
        return string_at(s.str, v.number, out);
    case form_line_strp:
        return string_at(s.line_str, v.number, out);
    default:
        break;
    }
    // The division keeps str_base + number * 4 from wrapping round to a low offset that would look
    // valid. With str_base 8, index 3 reads the four-byte entry at 8 + 12 = 20, which is in turn
    // the string's offset in s.str.
    if (!is_strx(v.form) || !u.has_str_base ||
        v.number > (~std::uint64_t{0} - u.str_base) / 4)
        return false;
    cursor c = from(s.str_offsets, u.str_base + v.number * 4, s.big);
    std::uint64_t at = c.fixed(4);
    return !c.bad && string_at(s.str, at, out);
}

// The address an attribute of the address class gives; false where it
// cannot be had.
bool address_of(const info_sections &s, const unit_header &h,
                const unit_values &u, const value &v, std::uint64_t &out)
{
    if (v.form == form_addr) {
        out = v.number;
        return true;
    }
    // Same guard against wrapping as in name_of, with the address size as the entry size. Dividing
    // by it needs a size other than 0, which read_unit_header makes sure of before any address is
    // looked up.
    if (!is_addrx(v.form) || !u.has_addr_base ||
        v.number > (~std::uint64_t{0} - u.addr_base) / h.address_size)
        return false;
    cursor c = from(s.addr, u.addr_base + v.number * h.address_size, s.big);
    out = c.fixed(h.address_size);
    return !c.bad;
}

// Appends the half-open range from "from" up to but without "to". Empty and reversed pairs are
// dropped here, so callers need not test for them: 0x10 to 0x10 adds nothing.
void add_range(range_list &out, std::uint64_t from, std::uint64_t to)
{
    if (to > from)
        out.emplace_back(from, to);
}

// A list of .debug_ranges (DWARF 2 to 4) at offset at, relative to base
// until an entry selects another; false where it runs off the section.
bool old_ranges(const info_sections &s, const unit_header &h, std::uint64_t at,
                std::uint64_t base, range_list &out)
{
    cursor c = from(s.ranges, at, s.big);
    // The highest address of this size, which marks an entry that selects a new base: 0xffffffff
    // for size 4. Size 8 is set apart because shifting a 64-bit value by 64 is undefined.
    std::uint64_t all = h.address_size == 8
                            ? ~std::uint64_t{0}
                            : (std::uint64_t{1} << (8 * h.address_size)) - 1;
    for (;;) {
        // Both halves are read before the test, which relies on bad staying set once a read has
        // failed.
        std::uint64_t a = c.fixed(h.address_size);
        std::uint64_t b = c.fixed(h.address_size);
        if (c.bad)
            return false;
        // Only a pair of two zeros ends the list. An empty entry such as 5, 5 does not; add_range
        // drops it and reading goes on.
        if (a == 0 && b == 0)
            return true;
        if (a == all) {
            base = b;
            continue;
        }
        // A sum below base has wrapped past 64 bits. With base 0x1000 the entry 0x10, 0x30 gives
        // 0x1010 to 0x1030.
        if (base + a < base || base + b < base)
            return false;
        add_range(out, base + a, base + b);
    }
}

// A list of .debug_rnglists (DWARF 5) at offset at; false where it runs
// off the section or names an entry of a kind there is none of.
bool new_ranges(const info_sections &s, const unit_header &h,
                const unit_values &u, std::uint64_t at, std::uint64_t base,
                range_list &out)
{
    cursor c = from(s.rnglists, at, s.big);
    // Looks up an address by its index in s.addr by posing as an attribute of form_addrx, so the
    // bounds and the need for addr_base are those of address_of.
    auto indexed = [&](std::uint64_t i, std::uint64_t &a) {
        value v{form_addrx, i, {}};
        return address_of(s, h, u, v, a);
    };
    for (;;) {
        auto kind = c.fixed(1);
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        if (c.bad)
            return false;
        switch (kind) {
        case 0: // end_of_list
            return true;
        case 1: // base_addressx
            // A new base for the offset pairs that follow; it adds no range, so it goes on past
            // the common check at the end. That is why c.bad is tested here.
            if (!indexed(c.uleb(), base) || c.bad)
                return false;
            continue;
        case 2: // startx_endx
            // The || fixes the order of the two reads: the start's index comes first in the list,
            // then the end's.
            if (!indexed(c.uleb(), a) || !indexed(c.uleb(), b))
                return false;
            break;
        case 3: // startx_length
            if (!indexed(c.uleb(), a))
                return false;
            // A sum that wraps ends up below a, which the check after the switch refuses.
            b = a + c.uleb();
            break;
        case 4: // offset_pair
            // Each sum is compared with base on its own: if both wrapped, b could still lie above
            // a and pass the check after the switch.
            a = base + c.uleb();
            b = base + c.uleb();
            if (a < base || b < base)
                return false;
            break;
        case 5: // base_address
            // A read cut short here is noticed at the top of the next round, before the new base
            // is used.
            base = c.fixed(h.address_size);
            continue;
        case 6: // start_end
            a = c.fixed(h.address_size);
            b = c.fixed(h.address_size);
            break;
        case 7: // start_length
            a = c.fixed(h.address_size);
            b = a + c.uleb();
            break;
        default:
            return false;
        }
        if (c.bad || b < a)
            return false;
        add_range(out, a, b);
    }
}

// The ranges of the unit's DW_AT_ranges; false where they cannot be read.
bool unit_ranges(const info_sections &s, const unit_header &h,
                 const unit_values &u, std::uint64_t base, range_list &out)
{
    const value &v = u.ranges;
    // Before version 5 the attribute is an offset into the older section, and data4 is accepted
    // beside sec_offset because DWARF 2 and 3 have no form of their own for section offsets.
    if (h.version < 5)
        return (v.form == form_sec_offset || v.form == form_data4) &&
               old_ranges(s, h, v.number, base, out);
    std::uint64_t at = v.number;
    if (v.form == form_rnglistx) {
        // An index into the offsets that follow the list table's header.
        if (!u.has_rng_base || v.number > (~std::uint64_t{0} >> 3))
            return false;
        // The entry found is itself relative to rnglists_base. With base 12, index 2 reads the
        // four bytes at 12 + 8 = 20; if they hold 0x30, the list starts at 12 + 0x30 = 0x3c.
        cursor c = from(s.rnglists, u.rnglists_base + v.number * 4, s.big);
        at = u.rnglists_base + c.fixed(4);
        if (c.bad || at < u.rnglists_base)
            return false;
    } else if (v.form != form_sec_offset) {
        return false;
    }
    return new_ranges(s, h, u, at, base, out);
}

// The unit's header at c (its length already read, c over its bytes);
// false where it is none this reads (a type unit, a version not known).
bool read_unit_header(cursor &c, unit_header &h)
{
    // The order of the fields depends on the version: from 5 on, the unit type and address size
    // stand before the abbreviation offset, in 2 to 4 the address size comes after it. So the
    // version has to be read and checked first.
    h.version = static_cast<unsigned>(c.fixed(2));
    if (c.bad || h.version < 2 || h.version > 5)
        return false;
    if (h.version >= 5) {
        auto type = c.fixed(1);
        h.address_size = static_cast<unsigned>(c.fixed(1));
        h.abbrev = c.fixed(4);
        // The eight bytes are of no use here but must be passed over, or h.dies would start in the
        // middle of the header.
        if (type == 4 || type == 5) // skeleton, split: an id follows
            c.fixed(8);
        else if (type != 1 && type != 3) // compile, partial
            return false;
    } else {
        h.abbrev = c.fixed(4);
        h.address_size = static_cast<unsigned>(c.fixed(1));
    }
    // Later code divides by this size and shifts by eight times it, so 0 or an odd size must not
    // get past here.
    if (h.address_size != 1 && h.address_size != 2 && h.address_size != 4 &&
        h.address_size != 8)
        return false;
    // What is left of c starts at the unit's first entry and ends with the unit, so reading
    // entries cannot run on into the next unit.
    h.dies = c;
    return !c.bad;
}

// The unit's first entry, which names it; false where it is damaged.
// A unit that is no compile unit reads with none of its values.
bool read_unit_entry(const info_sections &s, unit_header &h, unit_values &u,
                     bool &is_unit)
{
    // A reference, not a copy: after this function h.dies stands behind the first entry, where
    // declarations goes on reading.
    cursor &c = h.dies;
    std::uint64_t code = c.uleb();
    std::uint64_t tag = 0;
    std::vector<attr_form> attrs;
    // Code 0 is a null entry, which has no attributes and cannot describe a unit.
    if (c.bad || code == 0 ||
        !abbrev_of(s.abbrev, s.big, h.abbrev, code, tag, attrs))
        return false;
    is_unit = tag == tag_compile_unit || tag == tag_partial_unit ||
              tag == tag_skeleton_unit;
    for (const attr_form &a : attrs) {
        value v;
        // The value is read even for attributes that are ignored below, since only reading it
        // moves the cursor to the next one.
        if (!read_value(c, h, a.form, a.implicit, v))
            return false;
        switch (a.attr) {
        case at_name:
            u.name = v;
            break;
        case at_comp_dir:
            u.folder = v;
            break;
        case at_low_pc:
            u.low = v;
            u.has_low = true;
            break;
        case at_high_pc:
            u.high = v;
            u.has_high = true;
            break;
        case at_ranges:
            u.ranges = v;
            u.has_ranges = true;
            break;
        case at_str_offsets_base:
            u.str_base = v.number;
            u.has_str_base = true;
            break;
        case at_addr_base:
            u.addr_base = v.number;
            u.has_addr_base = true;
            break;
        case at_stmt_list:
            u.stmt = v;
            u.has_stmt = true;
            break;
        case at_rnglists_base:
            u.rnglists_base = v.number;
            u.has_rng_base = true;
            break;
        default:
            break;
        }
    }
    return true;
}

// The unit's name, folder and ranges from its entry's values; false
// where any of them points outside its section.
bool build_unit(const info_sections &s, const unit_header &h,
                const unit_values &u, compile_unit &cu)
{
    if (!name_of(s, u, u.name, cu.name) || !name_of(s, u, u.folder, cu.folder))
        return false;
    // Stays 0 where the unit has no low address. It is also the first base for the unit's range
    // list, so offsets are then taken as whole addresses.
    std::uint64_t low = 0;
    if (u.has_low && !address_of(s, h, u, u.low, low))
        return false;
    // A range list takes precedence over a low and high pair; low then serves as its base only.
    if (u.has_ranges)
        return unit_ranges(s, h, u, low, cu.ranges);
    if (u.has_low && u.has_high) {
        std::uint64_t high = 0;
        // The high end is an address or a length, told apart by its form. Low 0x1000 with the
        // plain number 0x40 gives 0x1000 to 0x1040.
        bool is_address = u.high.form == form_addr || is_addrx(u.high.form);
        if (is_address) {
            if (!address_of(s, h, u, u.high, high))
                return false;
        } else {
            high = low + u.high.number;
            if (high < low)
                return false;
        }
        add_range(cu.ranges, low, high);
    }
    return true;
}

} // namespace

// Joins folder and name: "/src" and "a.c" give "/src/a.c", and "/src/" gives the same without a
// second slash. An absolute name stands alone, as does one without a folder; an empty name stays
// empty even where there is a folder.
std::string compile_unit::path() const
{
    if (name.empty() || name[0] == '/' || folder.empty())
        return std::string(name);
    std::string out(folder);
    if (out.back() != '/')
        out += '/';
    return out.append(name);
}

// Goes through the units by their lengths, keeps the readable ones with their ranges, then builds
// the sorted spans that covering searches. A damaged unit is counted and skipped. Names are kept
// as string_views, so the section bytes they show must outlive this object.
debug_info::debug_info(const info_sections &s)
{
    std::map<std::uint64_t, range_list> aranges;
    bool aranges_read = false;
    cursor all = over(s.info, s.big);
    while (all.left() != 0) {
        // Taken before the length is read: this offset of the unit's first byte is also the key
        // that the address ranges table is searched by below.
        std::uint64_t offset =
            static_cast<std::uint64_t>(all.p - over(s.info, s.big).p);
        std::uint64_t length = all.fixed(4);
        // 64-bit units (0xffffffff) and the reserved lengths are not read;
        // nor is anything after a length past the section.
        if (all.bad || length >= 0xfffffff0 || length > all.left()) {
            ++damaged;
            break;
        }
        // The unit gets a cursor of its own and the outer one moves past it at once, so each
        // continue below lands on the next unit however far reading got.
        cursor c{all.p, all.p + length, s.big};
        all.p += length;
        unit_header h;
        if (!read_unit_header(c, h)) {
            // A version or kind of unit not read here; its bytes are
            // skipped whole. Only one cut short is damage.
            if (c.bad)
                ++damaged;
            continue;
        }
        unit_values u;
        bool is_unit = false;
        compile_unit cu;
        cu.offset = offset;
        if (!read_unit_entry(s, h, u, is_unit) ||
            (is_unit && !build_unit(s, h, u, cu))) {
            ++damaged;
            continue;
        }
        if (!is_unit)
            continue;
        // Only a unit that gives no ranges itself falls back on the separate table, which is read
        // at most once and only if such a unit turns up.
        if (!u.has_ranges && !(u.has_low && u.has_high)) {
            if (!aranges_read) {
                aranges = aranges_of(s.aranges, s.big);
                aranges_read = true;
            }
            auto found = aranges.find(offset);
            if (found != aranges.end())
                cu.ranges = found->second;
        }
        merge(cu.ranges);
        units.push_back(std::move(cu));
    }
    // Spans name their unit by index, which holds after units is copied or moved. They are
    // gathered only now that units is complete.
    for (std::size_t i = 0; i < units.size(); ++i)
        for (const auto &r : units[i].ranges)
            spans_.push_back({r.first, r.second, i});
    std::sort(spans_.begin(), spans_.end(), [](const span &a, const span &b) {
        return a.from != b.from ? a.from < b.from : a.to < b.to;
    });
    // reach_[i] is the highest end among spans 0 to i. Ends of 0x50, 0x20, 0x60 give 0x50, 0x50,
    // 0x60, so a long early span stays visible from behind shorter ones.
    reach_.reserve(spans_.size());
    std::uint64_t most = 0;
    for (const span &x : spans_)
        reach_.push_back(most = std::max(most, x.to));
}

// The unit that has all the bytes from "from" up to "to" in one of its spans. Null for an empty
// query, for bytes only partly covered, and where spans of two units touch the query, even if one
// of them holds it whole.
const compile_unit *debug_info::covering(std::uint64_t from,
                                         std::uint64_t to) const
{
    if (to <= from)
        return nullptr;
    // The spans that start before to, from the last back while any
    // before them can still reach past from.
    auto past = std::lower_bound(
        spans_.begin(), spans_.end(), to,
        [](const span &x, std::uint64_t a) { return x.from < a; });
    const span *whole = nullptr;
    // units.size() is no valid index and stands for "no unit met yet".
    std::size_t unit = units.size();
    for (auto i = static_cast<std::size_t>(past - spans_.begin()); i-- > 0;) {
        // No span at i or before ends past from, so none further back can matter. Without reach_
        // the walk would have to go back to the first span every time.
        if (reach_[i] <= from)
            break;
        const span &x = spans_[i];
        if (x.to <= from)
            continue;
        if (unit != units.size() && x.unit != unit)
            return nullptr;
        unit = x.unit;
        // A unit's spans are merged: only one can hold the bytes whole.
        if (x.from <= from && x.to >= to)
            whole = &x;
    }
    if (whole == nullptr)
        return nullptr;
    return &units[whole->unit];
}

// Loads the debug sections into out and parses the units from them. On failure it returns false
// before out.big and out.units are touched, so out is not to be used then.
bool read_units(const elf_source &src, const elf_file &e, elf_units &out,
                std::string &why)
{
    out.present = false;
    if (!debug_sections(src, e,
                        {{".debug_info", &out.info, &out.present},
                         {".debug_abbrev", &out.abbrev},
                         {".debug_str", &out.str},
                         {".debug_line_str", &out.line_str},
                         {".debug_str_offsets", &out.str_offsets},
                         {".debug_addr", &out.addr},
                         {".debug_ranges", &out.ranges},
                         {".debug_rnglists", &out.rnglists},
                         {".debug_aranges", &out.aranges},
                         {".debug_line", &out.line}},
                        why))
        return false;
    // Must be set before sections() is called, which passes the byte order on to the parsing.
    out.big = e.big;
    out.units = debug_info(out.sections());
    return true;
}

// The values are matched by position, so their order has to follow the fields of info_sections.
// The line section is not among them; declarations takes it as an argument of its own.
info_sections elf_units::sections() const
{
    return {info, abbrev, str,      line_str, str_offsets,
            addr, ranges, rnglists, aranges,  big};
}

namespace {

// What an entry of a function or variable holds that its place and file
// are found by.
struct decl_entry {
    // Counted from the start of the section, not of the unit, so that a reference into another
    // unit finds its entry too.
    std::uint64_t offset = 0; // in .debug_info
    std::size_t unit = 0;
    std::uint64_t file = 0, origin = 0, specification = 0, from = 0, to = 0;
    bool has_file = false, has_origin = false, has_specification = false,
         declaration = false, placed = false, variable = false;
};

// A unit kept for the second half of declarations. Its file table is read on first need;
// files_read is set even if that fails, so a bad table is not tried again.
struct decl_unit {
    unit_header h;
    unit_values u;
    std::string_view folder;
    bool files_read = false, files_ok = false;
    std::vector<std::string> files;
};

// The attributes of an entry of tag that this reads, into e; false where
// a value cannot be read.
bool read_entry(const info_sections &s, decl_unit &du, std::uint64_t base,
                const abbrev_entry &a, decl_entry &e)
{
    // Held back until all attributes are read, because high may be a length that means nothing
    // without low, and the entry may give them in any order.
    value low;
    value high;
    bool has_low = false;
    bool has_high = false;
    for (const attr_form &f : a.attrs) {
        value v;
        if (!read_value(du.h.dies, du.h, f.form, f.implicit, v))
            return false;
        switch (f.attr) {
        case at_decl_file:
            e.file = v.number;
            e.has_file = v.form != form_string && v.form != form_exprloc;
            break;
        case at_abstract_origin:
            e.has_origin = target_of(v, base, e.origin);
            break;
        case at_specification:
            e.has_specification = target_of(v, base, e.specification);
            break;
        case at_declaration:
            e.declaration = v.number != 0;
            break;
        case at_low_pc:
            low = v;
            has_low = true;
            break;
        case at_high_pc:
            high = v;
            has_high = true;
            break;
        case at_location:
            if (a.tag == tag_variable)
                e.placed = variable_address(du.h, v, e.from);
            // An end equal to the start marks a variable, whose size is not known here;
            // declared_files tells variables from functions by just this.
            e.to = e.from;
            e.variable = true;
            break;
        default:
            break;
        }
    }
    if (a.tag == tag_subprogram && has_low && has_high &&
        address_of(s, du.h, du.u, low, e.from)) {
        if (high.form == form_addr || is_addrx(high.form))
            e.placed = address_of(s, du.h, du.u, high, e.to);
        else
            e.placed = (e.to = e.from + high.number) >= e.from;
        e.placed = e.placed && e.to > e.from;
    }
    return true;
}

// The unit and file index of e's DW_AT_decl_file, following its origin
// or specification; false where there is none to be had.
bool decl_file_of(const std::vector<decl_entry> &all, const decl_entry &first,
                  std::size_t &unit, std::uint64_t &file)
{
    const decl_entry *e = &first;
    bool by_specification = false;
    // At most eight entries are looked at, so references that form a circle end in false and not
    // in an endless loop.
    for (int step = 0; step < 8; ++step) {
        // A bare declaration's file does not count for itself, but does when a definition leads to
        // it by specification: a member function defined outside its class may name its file only
        // there.
        if (e->has_file && (!e->declaration || by_specification)) {
            unit = e->unit;
            file = e->file;
            return true;
        }
        if (!e->has_origin && !e->has_specification)
            return false;
        // The origin is followed first where an entry has both, so the next entry counts as
        // reached by specification only if there is no origin.
        by_specification = !e->has_origin;
        std::uint64_t to = e->has_origin ? e->origin : e->specification;
        // The binary search needs all in order of offset, which declarations provides by reading
        // units and entries front to back.
        auto found =
            std::lower_bound(all.begin(), all.end(), to,
                             [](const decl_entry &x, std::uint64_t at) {
                                 return x.offset < at;
                             });
        if (found == all.end() || found->offset != to)
            return false;
        e = &*found;
    }
    return false;
}

} // namespace

// Works in two passes: first the entries of all units are gathered, then each placed one is given
// its file. They cannot be one pass, as an entry may refer to one further on or in a later unit.
std::vector<declared_at> declarations(const info_sections &s,
                                      std::string_view line)
{
    std::vector<decl_unit> units;
    std::vector<decl_entry> all; // by offset
    const unsigned char *start = over(s.info, s.big).p;
    cursor walk = over(s.info, s.big);
    while (walk.left() != 0) {
        auto base = static_cast<std::uint64_t>(walk.p - start);
        std::uint64_t length = walk.fixed(4);
        // Without a usable length the next unit cannot be found, so the walk ends here with the
        // units gathered so far.
        if (walk.bad || length >= 0xfffffff0 || length > walk.left())
            break;
        cursor c{walk.p, walk.p + length, s.big};
        walk.p += length;
        decl_unit du;
        bool unit_entry = false;
        std::map<std::uint64_t, abbrev_entry> table;
        if (!read_unit_header(c, du.h) ||
            !read_unit_entry(s, du.h, du.u, unit_entry) || !unit_entry ||
            !name_of(s, du.u, du.u.folder, du.folder) ||
            !abbrev_table(s.abbrev, s.big, du.h.abbrev, table))
            continue;
        std::size_t first = all.size();
        bool whole = true;
        cursor &dies = du.h.dies;
        while (dies.left() != 0) {
            auto offset = static_cast<std::uint64_t>(dies.p - start);
            std::uint64_t code = dies.uleb();
            if (dies.bad) {
                whole = false;
                break;
            }
            // A null entry only closes a list of children. The tree's shape is not needed, so
            // entries are read as one flat run.
            if (code == 0)
                continue;
            auto a = table.find(code);
            decl_entry e;
            e.offset = offset;
            // The index this unit will get if it is kept. It stays right because a unit that is
            // dropped takes its entries with it.
            e.unit = units.size();
            // Entries of every tag are read in full, as that is the only way to the next one;
            // those of other tags are just not stored.
            if (a == table.end() || !read_entry(s, du, base, a->second, e)) {
                whole = false;
                break;
            }
            std::uint64_t tag = a->second.tag;
            // Members are kept although they have no place of their own: a static member's
            // definition may refer to one for its file.
            if (tag == tag_subprogram || tag == tag_variable ||
                tag == tag_member)
                all.push_back(e);
        }
        if (!whole) { // a damaged unit's entries are none of its own
            all.resize(first);
            continue;
        }
        units.push_back(std::move(du));
    }
    std::vector<declared_at> out;
    line_sections ls{line, s.line_str, s.str, s.big};
    for (const decl_entry &e : all) {
        std::size_t unit = 0;
        std::uint64_t file = 0;
        if (!e.placed || !decl_file_of(all, e, unit, file))
            continue;
        // The unit in which the file number was found, which may differ from e.unit after
        // following references. The number has meaning only in that unit's own file table.
        decl_unit &du = units[unit];
        if (!du.files_read) {
            du.files_read = true;
            du.files_ok = du.u.has_stmt &&
                          (du.u.stmt.form == form_sec_offset ||
                           du.u.stmt.form == form_data4) &&
                          line_files(ls, du.u.stmt.number, du.folder, du.files);
        }
        if (!du.files_ok || file >= du.files.size() || du.files[file].empty())
            continue;
        out.push_back({e.from, e.to, du.files[file]});
    }
    return out;
}

// Sorts pointers to the declarations by start address. They point into *all, as do the strings
// file_of returns, so that vector must outlive this object and stay unchanged. With nullptr there
// is nothing to find and each look-up gives null.
declared_files::declared_files(const std::vector<declared_at> *all)
{
    if (all != nullptr)
        for (const declared_at &d : *all)
            by_from_.push_back(&d);
    std::sort(by_from_.begin(), by_from_.end(),
              [](const declared_at *a, const declared_at *b) {
                  return a->from < b->from;
              });
    std::uint64_t most = 0;
    // A variable, whose end equals its start, is taken as one byte long, or the walk back in
    // file_of would pass it by: one at 0x2000 reaches 0x2001.
    for (const declared_at *d : by_from_)
        reach_.push_back(most = std::max(most, std::max(d->to, d->from + 1)));
}

// The file that declares what lies at the n bytes from at, found by the same walk back as in
// covering. Here it is file names that must agree, so several declarations from one file are no
// conflict.
const std::string *declared_files::file_of(std::uint64_t at,
                                           std::uint64_t n) const
{
    std::uint64_t end = at + n;
    auto past = std::lower_bound(
        by_from_.begin(), by_from_.end(), end,
        [](const declared_at *d, std::uint64_t a) { return d->from < a; });
    const std::string *file = nullptr;
    bool whole = false;
    for (auto i = static_cast<std::size_t>(past - by_from_.begin()); i-- > 0;) {
        if (reach_[i] <= at)
            break;
        const declared_at &d = *by_from_[i];
        bool variable = d.to == d.from;
        if ((variable ? d.from + 1 : d.to) <= at)
            continue;
        if (file != nullptr && *file != d.file)
            return nullptr;
        file = &d.file;
        // A function must hold all the bytes; a variable, its size unknown, must start exactly at
        // at. For 8 bytes at 0x404 a function from 0x400 to 0x420 counts, while a variable at
        // 0x406 does not, though its file must still agree.
        whole =
            whole || (variable ? d.from == at : d.from <= at && d.to >= end);
    }
    return whole ? file : nullptr;
}

} // namespace murvelin
