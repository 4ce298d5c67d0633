#include "elf/dwarf_forms.h"

#include <algorithm>

namespace murvelin::dwarf {

bool string_at(std::string_view section, std::uint64_t at, std::string_view &s)
{
    if (at >= section.size())
        return false;
    std::size_t end = section.find('\0', static_cast<std::size_t>(at));
    if (end == std::string_view::npos)
        return false;
    s = section.substr(static_cast<std::size_t>(at),
                       end - static_cast<std::size_t>(at));
    return true;
}

// The abbreviation of code in the table at offset at: its tag and
// attributes; false where the table is damaged or has no such code.
bool abbrev_of(std::string_view abbrev, bool big, std::uint64_t at,
               std::uint64_t code, std::uint64_t &tag,
               std::vector<attr_form> &attrs)
{
    cursor c = from(abbrev, at, big);
    while (!c.bad) {
        std::uint64_t have = c.uleb();
        if (c.bad || have == 0)
            return false;
        tag = c.uleb();
        c.fixed(1); // children
        attrs.clear();
        for (;;) {
            std::uint64_t a = c.uleb();
            std::uint64_t f = c.uleb();
            if (c.bad)
                return false;
            if (a == 0 && f == 0)
                break;
            std::int64_t k = f == form_implicit_const ? c.sleb() : 0;
            attrs.push_back({a, f, k});
        }
        if (have == code)
            return !c.bad;
    }
    return false;
}

bool abbrev_table(std::string_view abbrev, bool big, std::uint64_t at,
                  std::map<std::uint64_t, abbrev_entry> &out)
{
    cursor c = from(abbrev, at, big);
    while (!c.bad) {
        std::uint64_t code = c.uleb();
        if (c.bad)
            return false;
        if (code == 0)
            return true;
        abbrev_entry e;
        e.tag = c.uleb();
        c.fixed(1); // children
        for (;;) {
            std::uint64_t a = c.uleb();
            std::uint64_t f = c.uleb();
            if (c.bad)
                return false;
            if (a == 0 && f == 0)
                break;
            std::int64_t k = f == form_implicit_const ? c.sleb() : 0;
            e.attrs.push_back({a, f, k});
        }
        // The first of a code twice is the one abbrev_of finds.
        out.emplace(code, std::move(e));
    }
    return false;
}

namespace {

// A block's bytes, after its length.
bool read_block(cursor &c, std::uint64_t form, value &v)
{
    std::uint64_t length = form == form_block1   ? c.fixed(1)
                           : form == form_block2 ? c.fixed(2)
                           : form == form_block4 ? c.fixed(4)
                                                 : c.uleb();
    const unsigned char *at = c.p;
    c.skip(length);
    if (c.bad)
        return false;
    v.text = std::string_view(reinterpret_cast<const char *>(at),
                              static_cast<std::size_t>(c.p - at));
    return true;
}

} // namespace

// The value of form at c; false where the form is unknown or its bytes
// run off the unit. Every form is skipped by its own size.
bool read_value(cursor &c, const unit_header &h, std::uint64_t form,
                std::int64_t implicit, value &v, bool nested)
{
    v.form = form;
    std::size_t n = 0;
    switch (form) {
    case form_addr:
        n = h.address_size;
        break;
    case form_data1:
    case form_ref1:
    case form_flag:
    case form_strx1:
    case form_addrx1:
        n = 1;
        break;
    case form_data2:
    case form_ref2:
    case form_strx1 + 1:
    case form_addrx1 + 1:
        n = 2;
        break;
    case form_strx1 + 2:
    case form_addrx1 + 2:
        n = 3;
        break;
    case form_data4:
    case form_ref4:
    case form_strp:
    case form_sec_offset:
    case form_ref_sup4:
    case form_strp_sup:
    case form_line_strp:
    case form_strx4:
    case form_addrx4:
    case form_gnu_ref_alt:
    case form_gnu_strp_alt:
        n = 4;
        break;
    case form_ref_addr: // an address's size in DWARF 2, an offset's after
        n = h.version <= 2 ? h.address_size : 4;
        break;
    case form_data8:
    case form_ref8:
    case form_ref_sig8:
    case form_ref_sup8:
        n = 8;
        break;
    case form_data16:
        c.skip(16);
        return !c.bad;
    case form_string:
        v.text = c.cstr();
        return !c.bad;
    case form_block1:
    case form_block2:
    case form_block4:
    case form_block:
    case form_exprloc:
        return read_block(c, form, v);
    case form_sdata:
        v.number = static_cast<std::uint64_t>(c.sleb());
        return !c.bad;
    case form_udata:
    case form_ref_udata:
    case form_strx:
    case form_addrx:
    case form_loclistx:
    case form_rnglistx:
    case form_gnu_addr_index:
    case form_gnu_str_index:
        v.number = c.uleb();
        return !c.bad;
    case form_flag_present:
        v.number = 1;
        return true;
    case form_implicit_const:
        v.number = static_cast<std::uint64_t>(implicit);
        return true;
    case form_indirect: {
        // The form stands in the entry; one that is indirect again is
        // damage, not a chain to follow.
        std::uint64_t f = c.uleb();
        if (c.bad || nested || f == form_indirect || f == form_implicit_const)
            return false;
        return read_value(c, h, f, 0, v, true);
    }
    default:
        return false;
    }
    if (n == 0) // an address size the header did not give
        return false;
    v.number = c.fixed(n);
    return !c.bad;
}

// A reference's target offset in .debug_info; false for a form that
// refers to another file or a type unit.
bool target_of(const value &v, std::uint64_t unit, std::uint64_t &out)
{
    switch (v.form) {
    case form_ref1:
    case form_ref2:
    case form_ref4:
    case form_ref8:
    case form_ref_udata:
        out = unit + v.number;
        return out >= unit;
    case form_ref_addr:
        out = v.number;
        return true;
    default:
        return false;
    }
}

// A variable's address: its location an expression of DW_OP_addr alone.
bool variable_address(const unit_header &h, const value &v, std::uint64_t &out)
{
    if (v.form != form_exprloc && v.form != form_block1 && v.form != form_block)
        return false;
    cursor c = over(v.text, false);
    c.big = h.dies.big;
    if (c.fixed(1) != 0x03) // DW_OP_addr
        return false;
    out = c.fixed(h.address_size);
    return !c.bad && c.left() == 0;
}

std::map<std::uint64_t, range_list> aranges_of(std::string_view aranges,
                                               bool big)
{
    std::map<std::uint64_t, range_list> out;
    cursor all = over(aranges, big);
    while (all.left() != 0) {
        const unsigned char *start = all.p;
        std::uint64_t length = all.fixed(4);
        if (all.bad || length >= 0xfffffff0 || length > all.left())
            break;
        cursor c{all.p, all.p + length, big};
        all.p += length;
        auto version = c.fixed(2);
        std::uint64_t unit = c.fixed(4);
        std::size_t size = c.fixed(1);
        auto segment = c.fixed(1);
        if (c.bad || version != 2 || segment != 0 ||
            (size != 2 && size != 4 && size != 8))
            continue;
        // The tuples start at a multiple of their size from the set's start.
        auto used = static_cast<std::size_t>(c.p - start);
        c.skip((2 * size - used % (2 * size)) % (2 * size));
        range_list r;
        for (;;) {
            std::uint64_t a = c.fixed(size);
            std::uint64_t n = c.fixed(size);
            if (c.bad) {
                r.clear();
                break;
            }
            if (a == 0 && n == 0)
                break;
            if (a + n < a) {
                r.clear();
                break;
            }
            if (n != 0)
                r.emplace_back(a, a + n);
        }
        range_list &to = out[unit];
        to.insert(to.end(), r.begin(), r.end());
    }
    return out;
}

void merge(range_list &r)
{
    std::sort(r.begin(), r.end());
    std::size_t n = 0;
    for (const auto &x : r) {
        if (n != 0 && x.first <= r[n - 1].second)
            r[n - 1].second = std::max(r[n - 1].second, x.second);
        else
            r[n++] = x;
    }
    r.resize(n);
}

} // namespace murvelin::dwarf
