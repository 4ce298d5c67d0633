// The pieces every reader of DWARF's .debug_info takes: a cursor that
// checks every read against its bytes, the forms' numbers and each form's
// value read (or skipped) by its own size, and the abbreviations. Shared
// by the readers of the compile units and of their functions; the
// cursor by the line tables' reader too.
#ifndef MURVELIN_DWARF_FORMS_H
#define MURVELIN_DWARF_FORMS_H

#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace murvelin::dwarf {

// Bytes read forward; any read past the end marks the cursor bad and
// answers 0, so that a caller checks once, where it matters.
struct cursor {
    const unsigned char *p, *end;
    bool big;
    bool bad = false;

    std::size_t left() const { return static_cast<std::size_t>(end - p); }
    void fail()
    {
        bad = true;
        p = end;
    }
    std::uint64_t fixed(std::size_t n)
    {
        if (left() < n || n > 8) {
            fail();
            return 0;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v |= std::uint64_t{p[big ? n - 1 - i : i]} << (8 * i);
        p += n;
        return v;
    }
    std::uint64_t u8() { return fixed(1); }
    // An unsigned LEB128; more than 64 bits of it is damage.
    std::uint64_t uleb()
    {
        std::uint64_t v = 0;
        for (unsigned shift = 0;; shift += 7) {
            if (p == end || shift >= 64) {
                fail();
                return 0;
            }
            unsigned char b = *p++;
            if (shift == 63 && (b & 0x7E) != 0)
                bad = true;
            v |= std::uint64_t{b & 0x7FU} << shift;
            if ((b & 0x80) == 0)
                return v;
        }
    }
    std::int64_t sleb()
    {
        std::uint64_t v = 0;
        unsigned shift = 0;
        unsigned char b = 0;
        do {
            if (p == end || shift >= 64) {
                fail();
                return 0;
            }
            b = *p++;
            v |= std::uint64_t{b & 0x7FU} << shift;
            shift += 7;
        } while ((b & 0x80) != 0);
        if (shift < 64 && (b & 0x40) != 0)
            v |= ~std::uint64_t{0} << shift;
        return static_cast<std::int64_t>(v);
    }
    std::string_view cstr()
    {
        const void *nul = std::memchr(p, 0, left());
        if (nul == nullptr) {
            fail();
            return {};
        }
        std::string_view s(reinterpret_cast<const char *>(p),
                           static_cast<std::size_t>(
                               static_cast<const unsigned char *>(nul) - p));
        p += s.size() + 1;
        return s;
    }
    void skip(std::uint64_t n)
    {
        if (n > left())
            fail();
        else
            p += n;
    }
};

inline cursor over(std::string_view s, bool big)
{
    const auto *d = reinterpret_cast<const unsigned char *>(s.data());
    return {d, d + s.size(), big};
}

// The bytes of s from at on; a cursor already bad where at lies past it.
inline cursor from(std::string_view s, std::uint64_t at, bool big)
{
    cursor c = over(s, big);
    c.skip(at);
    return c;
}

// The string at offset at of a string section; false where none ends
// there.
bool string_at(std::string_view section, std::uint64_t at, std::string_view &s);

// DWARF's numbers this reads by.
enum : std::uint64_t {
    tag_compile_unit = 0x11,
    tag_partial_unit = 0x3c,
    tag_skeleton_unit = 0x4a,
    tag_member = 0x0d,
    tag_subprogram = 0x2e,
    tag_variable = 0x34,
    at_location = 0x02,
    at_declaration = 0x3c,
    at_decl_file = 0x3a,
    at_abstract_origin = 0x31,
    at_specification = 0x47,
    at_stmt_list = 0x10,
    at_name = 0x03,
    at_low_pc = 0x11,
    at_high_pc = 0x12,
    at_comp_dir = 0x1b,
    at_ranges = 0x55,
    at_str_offsets_base = 0x72,
    at_addr_base = 0x73,
    at_rnglists_base = 0x74,
    form_addr = 0x01,
    form_block2 = 0x03,
    form_block4 = 0x04,
    form_data2 = 0x05,
    form_data4 = 0x06,
    form_data8 = 0x07,
    form_string = 0x08,
    form_block = 0x09,
    form_block1 = 0x0a,
    form_data1 = 0x0b,
    form_flag = 0x0c,
    form_sdata = 0x0d,
    form_strp = 0x0e,
    form_udata = 0x0f,
    form_ref_addr = 0x10,
    form_ref1 = 0x11,
    form_ref2 = 0x12,
    form_ref4 = 0x13,
    form_ref8 = 0x14,
    form_ref_udata = 0x15,
    form_indirect = 0x16,
    form_sec_offset = 0x17,
    form_exprloc = 0x18,
    form_flag_present = 0x19,
    form_strx = 0x1a,
    form_addrx = 0x1b,
    form_ref_sup4 = 0x1c,
    form_strp_sup = 0x1d,
    form_data16 = 0x1e,
    form_line_strp = 0x1f,
    form_ref_sig8 = 0x20,
    form_implicit_const = 0x21,
    form_loclistx = 0x22,
    form_rnglistx = 0x23,
    form_ref_sup8 = 0x24,
    form_strx1 = 0x25,
    form_strx4 = 0x28,
    form_addrx1 = 0x29,
    form_addrx4 = 0x2c,
    form_gnu_addr_index = 0x1f01,
    form_gnu_str_index = 0x1f02,
    form_gnu_ref_alt = 0x1f20,
    form_gnu_strp_alt = 0x1f21,
};

struct unit_header {
    unsigned version = 0, address_size = 0;
    std::uint64_t abbrev = 0;
    cursor dies{nullptr, nullptr, false}; // the unit's entries
};

struct attr_form {
    std::uint64_t attr, form;
    std::int64_t implicit;
};

// One attribute's value as read: its form, a number, the string of form
// string or the bytes of a block (an expression's).
struct value {
    std::uint64_t form = 0, number = 0;
    std::string_view text;
};

// The abbreviation of code in the table at offset at: its tag and
// attributes; false where the table is damaged or has no such code.
bool abbrev_of(std::string_view abbrev, bool big, std::uint64_t at,
               std::uint64_t code, std::uint64_t &tag,
               std::vector<attr_form> &attrs);

// A whole table of abbreviations at offset at, by code; false where it
// is damaged (what it read before stays).
struct abbrev_entry {
    std::uint64_t tag = 0;
    std::vector<attr_form> attrs;
};
bool abbrev_table(std::string_view abbrev, bool big, std::uint64_t at,
                  std::map<std::uint64_t, abbrev_entry> &out);

// The value of form at c; false where the form is unknown or its bytes
// run off the unit. Every form is skipped by its own size.
bool read_value(cursor &c, const unit_header &h, std::uint64_t form,
                std::int64_t implicit, value &v, bool nested = false);

// A reference's target offset in .debug_info, of an entry in the unit at
// offset unit; false for a form that refers to another file or a type
// unit.
bool target_of(const value &v, std::uint64_t unit, std::uint64_t &out);

// A variable's address where its location (a block's bytes) is an
// expression of DW_OP_addr alone; false for any other.
bool variable_address(const unit_header &h, const value &v, std::uint64_t &out);

using range_list = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The ranges .debug_aranges gives each unit, by the unit's offset; a
// damaged set ends the reading there.
std::map<std::uint64_t, range_list> aranges_of(std::string_view aranges,
                                               bool big);

// The ranges in order, those that touch or overlap as one.
void merge(range_list &r);

inline bool is_strx(std::uint64_t f)
{
    return f == form_strx || (f >= form_strx1 && f <= form_strx4);
}

inline bool is_addrx(std::uint64_t f)
{
    return f == form_addrx || (f >= form_addrx1 && f <= form_addrx4);
}

} // namespace murvelin::dwarf

#endif
