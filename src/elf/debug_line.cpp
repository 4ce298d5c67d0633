#include "elf/debug_line.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "elf/dwarf_forms.h"
#include "words/words.h"

namespace murvelin {

namespace {

// A unit's bytes, read forward and checked, as .debug_info's are.
using dwarf::cursor;

// The string at offset at of a string section; false where none ends there.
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

// DWARF's numbers this reads by.
enum : std::uint64_t {
    lnct_path = 1,
    lnct_directory_index = 2,
    form_block = 0x09,
    form_data1 = 0x0b,
    form_data2 = 0x05,
    form_data4 = 0x06,
    form_data8 = 0x07,
    form_data16 = 0x1e,
    form_string = 0x08,
    form_strp = 0x0e,
    form_udata = 0x0f,
    form_line_strp = 0x1f,
};

struct unit_entry {
    std::string_view path;
    std::uint64_t dir = 0;
};

// One value of a DWARF 5 entry in form: a string or a number; false where
// the form is not one a line table's entries take, or it cannot be read.
bool entry_value(cursor &c, const line_sections &s, std::uint64_t form,
                 std::string_view &text, std::uint64_t &number, bool &is_text)
{
    is_text = false;
    switch (form) {
    case form_string:
        is_text = true;
        text = c.cstr();
        return !c.bad;
    case form_line_strp:
    case form_strp:
        is_text = true;
        return !c.bad &&
               string_at(form == form_strp ? s.str : s.line_str, c.fixed(4),
                         text) &&
               !c.bad;
    case form_udata:
        number = c.uleb();
        return !c.bad;
    case form_data1:
    case form_data2:
    case form_data4:
    case form_data8:
        number = c.fixed(form == form_data1   ? 1
                         : form == form_data2 ? 2
                         : form == form_data4 ? 4
                                              : 8);
        return !c.bad;
    case form_data16:
        c.skip(16);
        return !c.bad;
    case form_block:
        c.skip(c.uleb());
        return !c.bad;
    default:
        return false;
    }
}

// A DWARF 5 list of entries (directories or files) by its formats.
bool entries5(cursor &c, const line_sections &s, std::vector<unit_entry> &out)
{
    std::uint64_t formats = c.u8();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> format;
    for (std::uint64_t i = 0; i < formats && !c.bad; ++i) {
        std::uint64_t type = c.uleb();
        format.emplace_back(type, c.uleb());
    }
    std::uint64_t count = c.uleb();
    // Each entry takes a byte at least: a count beyond the bytes is damage.
    if (c.bad || (count != 0 && format.empty()) || count > c.left())
        return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        unit_entry e;
        for (const auto &[type, form] : format) {
            std::string_view text;
            std::uint64_t number = 0;
            bool is_text = false;
            if (!entry_value(c, s, form, text, number, is_text))
                return false;
            if (type == lnct_path && is_text)
                e.path = text;
            else if (type == lnct_directory_index && !is_text)
                e.dir = number;
        }
        out.push_back(e);
    }
    return true;
}

// The header's fields the program reads by.
struct program_header {
    unsigned version = 0;
    std::uint64_t min_length = 1, max_ops = 1;
    bool default_stmt = true;
    int line_base = 0;
    unsigned line_range = 1, opcode_base = 1;
    const unsigned char *lengths = nullptr; // of the standard opcodes
    std::vector<unit_entry> dirs, files;
};

bool read_header(cursor &c, const line_sections &s, program_header &h)
{
    h.version = static_cast<unsigned>(c.fixed(2));
    if (c.bad || h.version < 2 || h.version > 5)
        return false;
    if (h.version >= 5) {
        c.u8();          // address size: set_address's operand tells its own
        if (c.u8() != 0) // segment selectors: none in the targets here
            return false;
    }
    std::uint64_t header_length = c.fixed(4);
    if (c.bad || header_length > c.left())
        return false;
    cursor hc{c.p, c.p + header_length, c.big};
    c.p += header_length;
    h.min_length = hc.u8();
    if (h.version >= 4)
        h.max_ops = hc.u8();
    h.default_stmt = hc.u8() != 0;
    auto base = static_cast<int>(hc.u8()); // a signed byte
    h.line_base = base >= 128 ? base - 256 : base;
    h.line_range = static_cast<unsigned>(hc.u8());
    h.opcode_base = static_cast<unsigned>(hc.u8());
    if (hc.bad || h.line_range == 0 || h.max_ops == 0 || h.opcode_base == 0 ||
        hc.left() < h.opcode_base - 1)
        return false;
    h.lengths = hc.p;
    hc.p += h.opcode_base - 1;
    if (h.version >= 5)
        return entries5(hc, s, h.dirs) && entries5(hc, s, h.files);
    // Directory 0 is the compilation's, which the table does not name.
    h.dirs.push_back({});
    for (;;) {
        std::string_view d = hc.cstr();
        if (hc.bad)
            return false;
        if (d.empty())
            break;
        h.dirs.push_back({d, 0});
    }
    // File 1 is the first entry: 0 stands for none.
    h.files.push_back({});
    for (;;) {
        unit_entry f;
        f.path = hc.cstr();
        if (hc.bad)
            return false;
        if (f.path.empty())
            break;
        f.dir = hc.uleb();
        hc.uleb(); // time
        hc.uleb(); // size
        if (hc.bad)
            return false;
        h.files.push_back(f);
    }
    return true;
}

// The unit's files, each with its directory; false where one names a
// directory the unit has not.
bool add_files(const program_header &h,
               std::vector<line_table::file_entry> &files)
{
    for (const unit_entry &f : h.files) {
        if (f.dir >= h.dirs.size())
            return false;
        line_table::file_entry e{
            h.dirs[static_cast<std::size_t>(f.dir)].path, f.path, {}};
        // DWARF 5 names the compilation's directory first; the others,
        // where relative, lie below it.
        if (h.version >= 5 && f.dir != 0)
            e.root = h.dirs[0].path;
        files.push_back(e);
    }
    return true;
}

// The state machine's registers.
struct registers {
    std::uint64_t address = 0, op_index = 0, file = 1;
    std::int64_t line = 1;
};

struct row {
    std::uint64_t address;
    std::uint64_t file;
    std::int64_t line;
};

// A unit's rows turned into ranges: a row covers the addresses up to the
// next row's of its sequence. Of rows at one address, the last tells.
void close_sequence(std::vector<row> &seq, std::uint64_t end,
                    std::size_t first_file,
                    const std::vector<line_table::file_entry> &files,
                    std::vector<line_table::range> &out)
{
    for (std::size_t i = 0; i < seq.size(); ++i) {
        std::uint64_t to = i + 1 < seq.size() ? seq[i + 1].address : end;
        // Line 0 and file 0 of the older versions stand for none.
        if (to <= seq[i].address || seq[i].line <= 0 ||
            seq[i].file >= files.size() - first_file ||
            files[first_file + seq[i].file].name.empty())
            continue;
        out.push_back({seq[i].address, to,
                       static_cast<std::uint64_t>(seq[i].line),
                       static_cast<std::uint32_t>(first_file + seq[i].file)});
    }
    seq.clear();
}

// The state machine of one unit's program, its rows into out.
struct machine {
    const program_header &h;
    std::size_t first_file;
    const std::vector<line_table::file_entry> &files;
    std::vector<line_table::range> &out;
    registers r;
    std::vector<row> seq;
    bool open = false; // a sequence has rows not yet ended

    // Overflow would wrap the address: damage, not a line.
    bool advance(std::uint64_t ops)
    {
        std::uint64_t total = r.op_index + ops;
        if (total < ops)
            return false;
        std::uint64_t step = total / h.max_ops;
        if (step != 0 && h.min_length > ~std::uint64_t{0} / step)
            return false;
        step *= h.min_length;
        if (r.address + step < r.address)
            return false;
        r.address += step;
        r.op_index = total % h.max_ops;
        return true;
    }
    // A line below 0, or one past what the register holds, is damage.
    bool add_line(std::int64_t step)
    {
        if (step > 0 ? r.line > INT64_MAX - step : r.line < -step)
            return false;
        r.line += step;
        return true;
    }
    // Addresses go up within a sequence; one that goes back is damage.
    bool emit()
    {
        if (!seq.empty() && r.address < seq.back().address)
            return false;
        seq.push_back({r.address, r.file, r.line});
        open = true;
        return true;
    }
    bool special(unsigned op)
    {
        unsigned adjusted = op - h.opcode_base;
        std::int64_t line_step =
            h.line_base + static_cast<int>(adjusted % h.line_range);
        return advance(adjusted / h.line_range) && add_line(line_step) &&
               emit();
    }
    bool extended(cursor &c)
    {
        std::uint64_t n = c.uleb();
        if (c.bad || n == 0 || n > c.left())
            return false;
        cursor e{c.p, c.p + n, c.big};
        c.p += n;
        auto sub = static_cast<unsigned>(e.u8());
        if (sub == 1) { // end_sequence
            if (!emit())
                return false;
            seq.pop_back();
            close_sequence(seq, r.address, first_file, files, out);
            open = false;
            r = registers{};
        } else if (sub == 2) { // set_address
            if (n - 1 > 8 || n == 1)
                return false;
            std::uint64_t a = e.fixed(static_cast<std::size_t>(n - 1));
            if (open && a < r.address)
                return false;
            r.address = a;
            r.op_index = 0;
        }
        // define_file (3) names a file no row of GCC's uses; the
        // discriminator (4) and others tell no line.
        return true;
    }
    bool standard(unsigned op, cursor &c)
    {
        switch (op) {
        case 1: // copy
            return emit();
        case 2: // advance_pc
            return advance(c.uleb());
        case 3: // advance_line
            return add_line(c.sleb());
        case 4: // set_file
            r.file = c.uleb();
            return true;
        case 8: // const_add_pc
            return advance((255 - h.opcode_base) / h.line_range);
        case 9: { // fixed_advance_pc
            std::uint64_t a = r.address + c.fixed(2);
            if (a < r.address)
                return false;
            r.address = a;
            r.op_index = 0;
            return true;
        }
        default: // skipped by the header's count of operands
            for (unsigned i = 0; i < h.lengths[op - 1]; ++i)
                c.uleb();
            return true;
        }
    }
};

// The program of one unit; false where it is damaged.
bool run_program(cursor &c, const program_header &h, std::size_t first_file,
                 const std::vector<line_table::file_entry> &files,
                 std::vector<line_table::range> &out)
{
    machine m{h, first_file, files, out, {}, {}};
    while (c.left() != 0) {
        auto op = static_cast<unsigned>(c.u8());
        bool ok = op >= h.opcode_base ? m.special(op)
                  : op == 0           ? m.extended(c)
                                      : m.standard(op, c);
        if (!ok || c.bad)
            return false;
    }
    // A sequence left open has no end to its last row's range.
    return !m.open;
}

} // namespace

line_table::line_table(const line_sections &s)
{
    const auto *data = reinterpret_cast<const unsigned char *>(s.line.data());
    cursor all{data, data + s.line.size(), s.big};
    std::vector<range> unit;
    while (all.left() != 0) {
        std::uint64_t length = all.fixed(4);
        // 64-bit units (0xffffffff) and the reserved lengths are not read;
        // nor is anything after a length past the section.
        if (all.bad || length >= 0xfffffff0 || length > all.left()) {
            ++damaged;
            break;
        }
        cursor c{all.p, all.p + length, s.big};
        all.p += length;
        program_header h;
        unit.clear();
        std::size_t first_file = files_.size();
        bool whole = read_header(c, s, h) && add_files(h, files_);
        whole = whole && run_program(c, h, first_file, files_, unit);
        if (!whole) {
            files_.resize(first_file);
            ++damaged;
            continue;
        }
        ++units;
        ranges_.insert(ranges_.end(), unit.begin(), unit.end());
    }
    std::sort(ranges_.begin(), ranges_.end(),
              [](const range &a, const range &b) {
                  return a.from != b.from ? a.from < b.from : a.to < b.to;
              });
    reach_.reserve(ranges_.size());
    std::uint64_t most = 0;
    for (const range &r : ranges_)
        reach_.push_back(most = std::max(most, r.to));
}

std::optional<source_line> line_table::at(std::uint64_t address) const
{
    auto past = std::upper_bound(
        ranges_.begin(), ranges_.end(), address,
        [](std::uint64_t a, const range &r) { return a < r.from; });
    const range *found = nullptr;
    for (auto i = static_cast<std::size_t>(past - ranges_.begin()); i-- > 0;) {
        if (reach_[i] <= address)
            break;
        const range &r = ranges_[i];
        if (address >= r.to)
            continue;
        if (found != nullptr &&
            (found->line != r.line || path_of(found->file) != path_of(r.file)))
            return std::nullopt;
        found = &r;
    }
    if (found == nullptr)
        return std::nullopt;
    return source_line{path_of(found->file), found->line};
}

namespace {

std::string joined(const line_table::file_entry &f)
{
    std::string path(f.name);
    if (path[0] == '/')
        return path;
    std::string dir(f.dir);
    if (!f.root.empty() && (dir.empty() || dir[0] != '/'))
        dir =
            dir.empty() ? std::string(f.root) : std::string(f.root) + "/" + dir;
    return dir.empty() ? path : dir + "/" + path;
}

} // namespace

std::string line_table::path_of(std::uint32_t file) const
{
    return joined(files_[file]);
}

bool line_files(const line_sections &s, std::uint64_t at,
                std::string_view folder, std::vector<std::string> &out)
{
    out.clear();
    const auto *data = reinterpret_cast<const unsigned char *>(s.line.data());
    cursor all{data, data + s.line.size(), s.big};
    all.skip(at);
    std::uint64_t length = all.fixed(4);
    if (all.bad || length >= 0xfffffff0 || length > all.left())
        return false;
    cursor c{all.p, all.p + length, s.big};
    program_header h;
    std::vector<line_table::file_entry> files;
    if (!read_header(c, s, h) || !add_files(h, files))
        return false;
    for (line_table::file_entry &f : files) {
        if (h.version < 5)
            f.root = folder;
        out.push_back(f.name.empty() ? std::string() : joined(f));
    }
    return true;
}

bool debug_sections(const elf_source &src, const elf_file &e,
                    std::initializer_list<debug_section> wanted,
                    std::string &why)
{
    for (const debug_section &w : wanted) {
        w.to->clear();
        if (w.found != nullptr)
            *w.found = false;
        for (const elf_section &s : e.sections) {
            if (s.name != w.name || s.type == sht_nobits)
                continue;
            if (s.offset > src.size || s.size > src.size - s.offset) {
                why = format<word::rd_elf_past_end>(w.name);
                return false;
            }
            w.to->resize(static_cast<std::size_t>(s.size));
            if (s.size != 0 &&
                !src.read(src.arg, s.offset, w.to->data(), w.to->size())) {
                why = format<word::rd_elf_unreadable>(w.name);
                return false;
            }
            if (w.found != nullptr)
                *w.found = true;
            break;
        }
    }
    return true;
}

bool read_lines(const elf_source &src, const elf_file &e, elf_lines &out,
                std::string &why)
{
    out.present = false;
    if (!debug_sections(src, e,
                        {{".debug_line", &out.line, &out.present},
                         {".debug_line_str", &out.line_str},
                         {".debug_str", &out.str}},
                        why))
        return false;
    out.table = line_table({out.line, out.line_str, out.str, e.big});
    return true;
}

std::string relative_to(std::string_view path, std::string_view folder)
{
    // The components of a path without "." and empty ones.
    auto parts = [](std::string_view p) {
        std::vector<std::string_view> out;
        while (!p.empty()) {
            std::size_t slash = p.find('/');
            std::string_view part = p.substr(0, slash);
            if (!part.empty() && part != ".")
                out.push_back(part);
            if (slash == std::string_view::npos)
                break;
            p.remove_prefix(slash + 1);
        }
        return out;
    };
    bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string_view> mine = parts(path);
    std::size_t skip = 0;
    if (absolute && !folder.empty() && folder[0] == '/') {
        std::vector<std::string_view> base = parts(folder);
        if (base.size() < mine.size() &&
            std::equal(base.begin(), base.end(), mine.begin()) &&
            std::find(base.begin(), base.end(), "..") == base.end())
            skip = base.size();
    }
    if (absolute && skip == 0)
        return std::string(path);
    std::string out;
    for (std::size_t i = skip; i < mine.size(); ++i)
        out += (out.empty() ? "" : "/") + std::string(mine[i]);
    return out.empty() ? std::string(path) : out;
}

} // namespace murvelin
