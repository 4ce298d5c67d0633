#include "stack/code_decode.h"

namespace murvelin {

namespace {

unsigned bits(std::uint32_t v)
{
    unsigned c = 0;
    for (; v != 0; v &= v - 1)
        ++c;
    return c;
}

std::int64_t sign(std::uint32_t v, unsigned width)
{
    std::uint32_t m = 1U << (width - 1);
    return static_cast<std::int64_t>(v ^ m) - static_cast<std::int64_t>(m);
}

// Thumb-2's modified immediate (ThumbExpandImm) of i:imm3:imm8.
std::uint32_t expand_imm(std::uint32_t imm12)
{
    std::uint32_t b = imm12 & 0xFF;
    switch (imm12 >> 8) {
    case 0:
        return b;
    case 1:
        return b | b << 16;
    case 2:
        return b << 8 | b << 24;
    case 3:
        return b | b << 8 | b << 16 | b << 24;
    default: {
        std::uint32_t v = 0x80 | (imm12 & 0x7F);
        unsigned rot = imm12 >> 7;
        return v >> rot | v << (32 - rot);
    }
    }
}

struct sp_track {
    code_facts f;
    std::uint64_t held = 0;
    void down(std::uint64_t n)
    {
        f.frame += n;
        held += n;
    }
    void up(std::uint64_t n) { held = n > held ? 0 : held - n; }
    void leave(std::uint64_t at, std::uint64_t to, bool call)
    {
        f.out.push_back({at, to, call, call ? 0 : held});
    }
    void through(std::uint64_t at)
    {
        if (!f.indirect)
            f.indirect_at = at;
        f.indirect = true;
    }
};

// The code's own range: a branch inside it stays in the function.
struct code_range {
    std::uint64_t address = 0;
    std::uint64_t end = 0;
    bool inside(std::uint64_t to) const { return to >= address && to < end; }
};

// A 16-bit Thumb instruction h at pc; false where the code can be
// followed no further.
bool thumb_narrow(sp_track &t, std::uint32_t h, std::uint64_t pc,
                  const code_range &r)
{
    if ((h & 0xFE00) == 0xB400) // PUSH
        t.down(std::uint64_t{4} * (bits(h & 0xFF) + (h >> 8 & 1)));
    else if ((h & 0xFF80) == 0xB080) // SUB SP, #imm
        t.down(std::uint64_t{4} * (h & 0x7F));
    else if ((h & 0xFF80) == 0xB000) // ADD SP, #imm
        t.up(std::uint64_t{4} * (h & 0x7F));
    else if ((h & 0xFE00) == 0xBC00) // POP
        t.up(std::uint64_t{4} * (bits(h & 0xFF) + (h >> 8 & 1)));
    else if ((h & 0xFF87) == 0x4700) { // BX Rm
        if ((h >> 3 & 0xF) != 14)
            t.through(pc);
    } else if ((h & 0xFF87) == 0x4780 || // BLX Rm
               (h & 0xFF87) == 0x4687)   // MOV PC, Rm
        t.through(pc);
    else if ((h & 0xFF00) == 0x4400 && (h & 0x87) == 0x85) // ADD SP, Rm
        t.f.dynamic = true;
    else if ((h & 0xFF00) == 0x4400 && (h & 0x87) == 0x87) {
        // ADD PC, Rm: a jump table, whose ends only data marks.
        t.f.known = false;
        return false;
    } else if ((h & 0xF000) == 0xD000 && (h >> 8 & 0xF) < 0xE) {
        std::uint64_t to =
            pc + 4 + static_cast<std::uint64_t>(sign(h & 0xFF, 8) * 2);
        if (!r.inside(to))
            t.leave(pc, to, false);
    } else if ((h & 0xF800) == 0xE000) {
        std::uint64_t to =
            pc + 4 + static_cast<std::uint64_t>(sign(h & 0x7FF, 11) * 2);
        if (!r.inside(to))
            t.leave(pc, to, false);
    }
    return true;
}

// Whether the 32-bit h:g is BL, BLX (immediate) or a B.W.
bool thumb_branches(std::uint32_t h, std::uint32_t g)
{
    return (h & 0xF800) == 0xF000 && (g & 0x8000) == 0x8000;
}

// BL, BLX (immediate), B.W and B<cond>.W at pc.
void thumb_branch(sp_track &t, std::uint32_t h, std::uint32_t g,
                  std::uint64_t pc, const code_range &r)
{
    std::uint32_t s = h >> 10 & 1;
    std::uint32_t j1 = g >> 13 & 1;
    std::uint32_t j2 = g >> 11 & 1;
    if ((g & 0x5000) == 0x4000 || (g & 0x5000) == 0x5000 ||
        (g & 0x5000) == 0x1000) {
        // BL, BLX (immediate), B.W (T4).
        std::uint32_t i1 = (j1 ^ s ^ 1) & 1;
        std::uint32_t i2 = (j2 ^ s ^ 1) & 1;
        std::uint32_t imm = s << 24 | i1 << 23 | i2 << 22 | (h & 0x3FF) << 12 |
                            (g & 0x7FF) << 1;
        std::uint64_t to = pc + 4 + static_cast<std::uint64_t>(sign(imm, 25));
        if ((g & 0x5000) == 0x4000)
            to &= ~std::uint64_t{3}; // BLX: to a word
        bool call = (g & 0x4000) != 0;
        if (call || !r.inside(to))
            t.leave(pc, to, call);
    } else if ((g & 0x5000) == 0 && (h >> 6 & 0xE) != 0xE) {
        // B<cond>.W (T3).
        std::uint32_t imm =
            s << 20 | j2 << 19 | j1 << 18 | (h & 0x3F) << 12 | (g & 0x7FF) << 1;
        std::uint64_t to = pc + 4 + static_cast<std::uint64_t>(sign(imm, 21));
        if (!r.inside(to))
            t.leave(pc, to, false);
    }
}

// Whether after lies in a data range of data from next_data on.
bool marked_data(
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> &data,
    std::size_t next_data, std::uint64_t after)
{
    bool marked = false;
    for (std::size_t d = next_data;
         d < data.size() && !marked && data[d].first <= after; ++d)
        marked = data[d].first <= after && after < data[d].second;
    return marked;
}

// Any other 32-bit Thumb instruction h:g at pc, after: its end; false
// where the code can be followed no further.
bool thumb_wide(
    sp_track &t, std::uint32_t h, std::uint32_t g, std::uint64_t pc,
    std::uint64_t after,
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> &data,
    std::size_t next_data)
{
    if (h == 0xE92D) // STMDB SP!, {...} (PUSH.W)
        t.down(std::uint64_t{4} * bits(g & 0x5FFF));
    else if (h == 0xE8BD) { // LDMIA SP!, {...} (POP.W)
        t.up(std::uint64_t{4} * bits(g & 0xDFFF));
    } else if (h == 0xF84D && (g & 0x0F00) == 0x0D00) // STR Rt, [SP, #-i]!
        t.down(g & 0xFF);
    else if (h == 0xF85D && (g & 0x0F00) == 0x0B00) { // LDR Rt, [SP], #i
        t.up(g & 0xFF);
    } else if (h == 0xE96D || // STRD Rt, Rt2, [SP, #-i]!
               ((h & 0xFFBF) == 0xED2D && (g & 0x0E00) == 0x0A00)) // VPUSH
        t.down(std::uint64_t{4} * (g & 0xFF));
    else if ((h & 0xFFBF) == 0xECBD && (g & 0x0E00) == 0x0A00) // VPOP
        t.up(std::uint64_t{4} * (g & 0xFF));
    else if ((h & 0xFBEF) == 0xF1AD && (g & 0x8F00) == 0x0D00) // SUB.W
        t.down(
            expand_imm((h >> 10 & 1) << 11 | (g >> 12 & 7) << 8 | (g & 0xFF)));
    else if ((h & 0xFBFF) == 0xF2AD && (g & 0x8F00) == 0x0D00) // SUBW
        t.down((h >> 10 & 1) << 11 | (g >> 12 & 7) << 8 | (g & 0xFF));
    else if ((h & 0xFBEF) == 0xF10D && (g & 0x8F00) == 0x0D00) // ADD.W
        t.up(expand_imm((h >> 10 & 1) << 11 | (g >> 12 & 7) << 8 | (g & 0xFF)));
    else if ((h & 0xFBFF) == 0xF20D && (g & 0x8F00) == 0x0D00) // ADDW
        t.up((h >> 10 & 1) << 11 | (g >> 12 & 7) << 8 | (g & 0xFF));
    else if ((h & 0xFFEF) == 0xEBAD && (g & 0x0F00) == 0x0D00) // SUB SP, Rm
        t.f.dynamic = true;
    else if ((h & 0xFFF0) == 0xE8D0 && (g & 0xFFE0) == 0xF000) {
        // TBB/TBH: the table follows, data only where marked.
        if (!marked_data(data, next_data, after)) {
            t.f.known = false;
            return false;
        }
    } else if ((h & 0xF) != 13 &&
               ((((h & 0xFFF0) == 0xF8D0 || (h & 0xFFF0) == 0xF850) &&
                 (g & 0xF000) == 0xF000) || // LDR PC, [Rn, ...]
                ((h & 0xFFD0) == 0xE890 && (g & 0x8000) != 0)))
        t.through(pc); // LDM Rn, {..., PC}: through a loaded pointer
    return true;
}

} // namespace

code_facts
decode_thumb(const unsigned char *code, std::size_t n, std::uint64_t address,
             const std::vector<std::pair<std::uint64_t, std::uint64_t>> &data)
{
    sp_track t;
    const std::uint64_t end = address + n;
    const code_range r{address, end};
    std::size_t i = 0;
    std::size_t next_data = 0; // data: in address order
    while (i + 1 < n) {
        std::uint64_t pc = address + i;
        while (next_data < data.size() && data[next_data].second <= pc)
            ++next_data;
        if (next_data < data.size() && data[next_data].first <= pc) {
            // Past the data, to the halfword.
            std::uint64_t to = data[next_data].second;
            to = to > end ? end : to;
            i = static_cast<std::size_t>(to - address + 1) & ~std::size_t{1};
            continue;
        }
        std::uint32_t h = std::uint32_t{code[i]} | std::uint32_t{code[i + 1]}
                                                       << 8;
        bool wide = (h >> 11) == 0x1D || (h >> 11) == 0x1E || (h >> 11) == 0x1F;
        if (!wide) {
            i += 2;
            if (!thumb_narrow(t, h, pc, r))
                break;
            continue;
        }
        if (i + 3 >= n) {
            t.f.known = false; // half an instruction at the end
            break;
        }
        std::uint32_t g =
            std::uint32_t{code[i + 2]} | std::uint32_t{code[i + 3]} << 8;
        i += 4;
        if (thumb_branches(h, g))
            thumb_branch(t, h, g, pc, r);
        else if (!thumb_wide(t, h, g, pc, address + i, data, next_data))
            break;
    }
    return t.f;
}

} // namespace murvelin

namespace murvelin {

namespace {

// Whether AVR word w (not one this follows) writes register r.
bool writes(std::uint32_t w, unsigned r)
{
    unsigned d = w >> 4 & 0x1F;
    switch (w & 0xFC00) {
    case 0x0800:
    case 0x0C00:
    case 0x1800:
    case 0x1C00: // sbc add sub adc
    case 0x2000:
    case 0x2400:
    case 0x2800:
    case 0x2C00: // and eor or mov
        return d == r;
    default:
        break;
    }
    if ((w & 0xFF00) == 0x0100) // movw
        return r / 2 == (w >> 4 & 0xF);
    if ((w & 0xF000) == 0xE000 || (w & 0xF000) == 0x6000 ||
        (w & 0xF000) == 0x7000 || (w & 0xF000) == 0x4000 ||
        (w & 0xF000) == 0x5000) // ldi ori andi sbci subi
        return 16 + (w >> 4 & 0xF) == r;
    if ((w & 0xD200) == 0x8000 || (w & 0xFE00) == 0x9000) // ldd, ld, lds, pop
        return d == r;
    if ((w & 0xFE00) == 0x9400) { // one operand: com, neg, inc, ...
        unsigned op = w & 0xF;
        return op <= 3 || op == 5 || op == 6 || op == 7 || op == 0xA ? d == r
                                                                     : false;
    }
    if ((w & 0xFE00) == 0x9600) // adiw, sbiw
        return r / 2 == 12 + (w >> 4 & 3);
    if ((w & 0xF800) == 0xB000) // in
        return d == r;
    return false;
}

// A copy of SP in a register pair (from IN of SPL and SPH), the bytes
// taken off it since, and a SUBI waiting for its SBCI.
struct avr_track {
    sp_track t;
    unsigned ret = 2; // bytes of a return address
    int low = -1;
    int high = -1;
    std::int64_t delta = 0;
    int pending = -1;
};

// The AVR calls, jumps and branches (w, k: its second word, at pc);
// false where w is none of them.
bool avr_flow(avr_track &s, std::uint32_t w, std::uint32_t k, bool wide,
              std::uint64_t pc, const code_range &r)
{
    sp_track &t = s.t;
    int &low = s.low;
    int &high = s.high;
    unsigned d = w >> 4 & 0x1F;
    if ((w & 0xFE0E) == 0x940E || (w & 0xFE0E) == 0x940C) { // call, jmp
        std::uint64_t to =
            ((std::uint64_t{(w >> 3 & 0x3E) | (w & 1)} << 16) | k) * 2;
        bool call = (w & 0xFE0E) == 0x940E;
        if (call || !r.inside(to))
            t.leave(pc, to, call);
    } else if (wide) {
        // lds, sts: an address, not code.
        if ((w & 0xFE0F) == 0x9000 &&
            (static_cast<int>(d) == low || static_cast<int>(d) == high))
            low = high = -1;
    } else if ((w & 0xF000) == 0xD000) { // rcall
        std::int64_t off = sign(w & 0xFFF, 12) * 2;
        if (off == 0)
            t.down(s.ret); // rcall .+0: room for a frame
        else
            t.leave(pc, pc + 2 + static_cast<std::uint64_t>(off), true);
    } else if ((w & 0xF000) == 0xC000) { // rjmp
        std::uint64_t to =
            pc + 2 + static_cast<std::uint64_t>(sign(w & 0xFFF, 12) * 2);
        if (!r.inside(to))
            t.leave(pc, to, false);
    } else if ((w & 0xF800) == 0xF000) {
        std::uint64_t to =
            pc + 2 + static_cast<std::uint64_t>(sign(w >> 3 & 0x7F, 7) * 2);
        if (!r.inside(to)) // brbs, brbc out of the code
            t.leave(pc, to, false);
    } else if (w == 0x9509 || w == 0x9519 || w == 0x9409 ||
               w == 0x9419) // icall, eicall, ijmp, eijmp
        t.through(pc);
    else
        return false;
    return true;
}

// The AVR word w on SP: push, pop and SP through a register pair;
// false where the code can be followed no further.
bool avr_stack(avr_track &s, std::uint32_t w)
{
    sp_track &t = s.t;
    int &low = s.low;
    int &high = s.high;
    std::int64_t &delta = s.delta;
    int &pending = s.pending;
    unsigned d = w >> 4 & 0x1F;
    if ((w & 0xFE0F) == 0x920F) // push
        t.down(1);
    else if ((w & 0xFE0F) == 0x900F) { // pop
        t.up(1);
        if (static_cast<int>(d) == low || static_cast<int>(d) == high)
            low = high = -1;
    } else if ((w & 0xF800) == 0xB000) { // in
        unsigned a = (w >> 5 & 0x30) | (w & 0xF);
        if (static_cast<int>(d) == low || static_cast<int>(d) == high)
            low = high = -1;
        if (a == 0x3D || a == 0x3E) {
            (a == 0x3D ? low : high) = static_cast<int>(d);
            delta = 0;
            pending = -1;
        }
    } else if ((w & 0xF800) == 0xB800) { // out
        unsigned a = (w >> 5 & 0x30) | (w & 0xF);
        if (a == 0x3E) {
            if (static_cast<int>(d) != high || low < 0 || pending >= 0) {
                t.f.known = false;
                return false;
            }
        } else if (a == 0x3D) {
            if (static_cast<int>(d) != low || high != low + 1 || pending >= 0) {
                t.f.known = false;
                return false;
            }
            if (delta > 0)
                t.down(static_cast<std::uint64_t>(delta));
            else
                t.up(static_cast<std::uint64_t>(-delta));
            delta = 0; // the pair is SP again
        }
    } else if ((w & 0xFE00) == 0x9600 && low >= 0 &&
               24 + 2 * (w >> 4 & 3) == static_cast<unsigned>(low)) {
        std::int64_t v = (w >> 2 & 0x30) | (w & 0xF);
        delta += (w & 0x0100) != 0 ? v : -v; // sbiw, adiw
    } else if ((w & 0xF000) == 0x5000 &&
               16 + (w >> 4 & 0xF) == static_cast<unsigned>(low)) {
        pending = static_cast<int>((w >> 4 & 0xF0) | (w & 0xF)); // subi
    } else if (((w & 0xF000) == 0x4000 &&
                16 + (w >> 4 & 0xF) == static_cast<unsigned>(high)) ||
               ((w & 0xFC00) == 0x0800 && static_cast<int>(d) == high &&
                ((w >> 5 & 0x10) | (w & 0xF)) == 1)) {
        // sbci, or sbc with the zero register: the high byte of a
        // 16-bit subtraction whose low byte SUBI took.
        if (pending < 0) {
            low = high = -1;
            return true;
        }
        std::uint32_t hi =
            (w & 0xF000) == 0x4000 ? ((w >> 4 & 0xF0) | (w & 0xF)) : 0;
        std::int64_t v =
            static_cast<std::int64_t>(hi << 8 | static_cast<unsigned>(pending));
        delta += v >= 0x8000 ? v - 0x10000 : v;
        pending = -1;
    } else if ((low >= 0 && writes(w, static_cast<unsigned>(low))) ||
               (high >= 0 && writes(w, static_cast<unsigned>(high))))
        low = high = -1;
    return true;
}

} // namespace

code_facts decode_avr(const unsigned char *code, std::size_t n,
                      std::uint64_t address, bool pc3)
{
    avr_track s;
    s.ret = pc3 ? 3 : 2;
    s.t.f.frame = s.ret; // the return address its call pushed
    const code_range r{address, address + n};
    std::size_t i = 0;
    while (i + 1 < n) {
        std::uint64_t pc = address + i;
        std::uint32_t w = std::uint32_t{code[i]} | std::uint32_t{code[i + 1]}
                                                       << 8;
        bool wide = (w & 0xFE0C) == 0x940C || (w & 0xFC0F) == 0x9000;
        std::uint32_t k = 0;
        if (wide) {
            if (i + 3 >= n) {
                s.t.f.known = false;
                break;
            }
            k = std::uint32_t{code[i + 2]} | std::uint32_t{code[i + 3]} << 8;
            i += 4;
        } else
            i += 2;
        if (!avr_flow(s, w, k, wide, pc, r) && !avr_stack(s, w))
            break;
    }
    return s.t.f;
}

} // namespace murvelin
