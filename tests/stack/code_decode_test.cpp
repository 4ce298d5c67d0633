// The decoders on instructions as the assemblers encode them (checked
// with arm-none-eabi-objdump and avr-objdump -d): each form that moves
// the stack pointer, calls or leaves the code; damaged code ends with an
// unknown frame, never an edge that is not there.
#include "stack/code_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace murvelin;

namespace {

// Halfwords (Thumb) or words (AVR) as little-endian bytes.
std::vector<unsigned char> le(std::initializer_list<unsigned> words)
{
    std::vector<unsigned char> v;
    for (unsigned w : words) {
        v.push_back(static_cast<unsigned char>(w));
        v.push_back(static_cast<unsigned char>(w >> 8));
    }
    return v;
}

// "frame 16, call 0x8000238, tail 0x80001e0 held 0, indirect 0x8000152"
std::string facts(const code_facts &f)
{
    std::string s = f.known ? "frame " + std::to_string(f.frame) : "unknown";
    if (f.dynamic)
        s += " dynamic";
    char hex[64];
    for (const code_branch &b : f.out) {
        std::snprintf(hex, sizeof hex, ", %s 0x%llx", b.call ? "call" : "out",
                      static_cast<unsigned long long>(b.to));
        s += hex;
        if (!b.call)
            s += " held " + std::to_string(b.held);
    }
    if (f.indirect) {
        std::snprintf(hex, sizeof hex, ", indirect 0x%llx",
                      static_cast<unsigned long long>(f.indirect_at));
        s += hex;
    }
    return s;
}

} // namespace

TEST(code_decode, thumb_forms)
{
    struct {
        std::vector<unsigned char> code;
        const char *want;
    } cases[] = {
        // push {r3, r4, r5, lr}; bl; pop {r3, r4, r5, pc}: main of app.elf
        // moved to 0x80000f8.
        {le({0xb538, 0xf7ff, 0xffa3, 0xbd38}), "frame 16, call 0x8000044"},
        // stmdb sp!, {r4-fp, lr}; sub sp, #116: _svfprintf_r's prologue.
        {le({0xe92d, 0x4ff0, 0xb09d}), "frame 152"},
        // str.w lr, [sp, #-4]!; strd r4, r5, [sp, #-8]!; vpush {d8, d9}.
        {le({0xf84d, 0xed04, 0xe96d, 0x4502, 0xed2d, 0x8b04}), "frame 28"},
        // sub.w sp, sp, #256; subw sp, sp, #4095.
        {le({0xf5ad, 0x7d80, 0xf6ad, 0x7dff}), "frame 4351"},
        // push {r3, lr}; ldmia.w sp!, {r3, lr}; b.w 0x80001e0: a tail
        // call (as init of app.elf, the branch 4 bytes later).
        {le({0xb508, 0xbf00, 0xbf00, 0xbf00, 0xbf00, 0xbf00, 0xbf00, 0xbf00,
             0xe8bd, 0x4008, 0xf000, 0xb86a}),
         "frame 8, out 0x80001e4 held 0"},
        // push {r4, lr}; b.n out of the code with the frame held.
        {le({0xb510, 0xe7ee}), "frame 8, out 0x80000da held 8"},
        // push {r3, r4, r7, lr}; sub.w sp, sp, r3: a VLA.
        {le({0xb598, 0xebad, 0x0d03}), "frame 16 dynamic"},
        // blx r3; bx r2 (bx lr is a return).
        {le({0x4798, 0x4770, 0x4710}), "frame 0, indirect 0x80000f8"},
        // ldr.w pc, [r3, #4]: through a loaded pointer.
        {le({0xf8d3, 0xf004}), "frame 0, indirect 0x80000f8"},
        // beq out of the code; bne.w out; cbz inside (ignored).
        {le({0xd0f0, 0xf47f, 0xaf00, 0xb100}),
         "frame 0, out 0x80000dc held 0, out 0x7fffefe held 0"},
        // A wide instruction cut in half at the end.
        {le({0xb500, 0xf7ff}), "unknown"},
        // tbb [pc, r3] with no data marked after it.
        {le({0xe8df, 0xf003, 0x0201}), "unknown"},
        // add pc, r3: a table whose end nothing marks.
        {le({0x449f}), "unknown"},
        // A branch inside the code leaves nothing.
        {le({0xe7fe}), "frame 0"},
    };
    for (const auto &c : cases) {
        code_facts f =
            decode_thumb(c.code.data(), c.code.size(), 0x80000f8, {});
        EXPECT_EQ(facts(f), c.want) << c.want;
    }
    // A literal word that looks like a BL, skipped where marked as data.
    auto pool = le({0xb500, 0xf7ff, 0xffa3, 0xbd00});
    EXPECT_EQ(facts(decode_thumb(pool.data(), pool.size(), 0x1000,
                                 {{0x1002, 0x1006}})),
              "frame 4");
    // A table marked as data after TBB is skipped too.
    auto table = le({0xe8df, 0xf003, 0xf7ff, 0xffa3});
    EXPECT_EQ(facts(decode_thumb(table.data(), table.size(), 0x1000,
                                 {{0x1004, 0x1008}})),
              "frame 0");
    // Odd lengths and nothing at all.
    EXPECT_EQ(facts(decode_thumb(pool.data(), 1, 0x1000, {})), "frame 0");
    EXPECT_EQ(facts(decode_thumb(nullptr, 0, 0x1000, {})), "frame 0");
}

TEST(code_decode, avr_forms)
{
    struct {
        std::vector<unsigned char> code;
        bool pc3;
        const char *want;
    } cases[] = {
        // push r28; call 0x90; pop r28; ret (pushes of avr.elf at 0x98).
        {le({0x93cf, 0x940e, 0x0048, 0x91cf, 0x9508}), false,
         "frame 3, call 0x90"},
        // push r28, r29; rcall .+0: 2 bytes of frame, 3 with a 3-byte PC.
        {le({0x93cf, 0x93df, 0xd000}), false, "frame 6"},
        {le({0x93cf, 0x93df, 0xd000}), true, "frame 8"},
        // in r28, SPL; in r29, SPH; sbiw r28, 12; in r0, SREG; cli; out
        // SPH, r29; out SREG, r0; out SPL, r28; ... adiw r28, 12; out.
        {le({0xb7cd, 0xb7de, 0x972c, 0xb60f, 0x94f8, 0xbfde, 0xbe0f, 0xbfcd,
             0x962c, 0xbfde, 0xbfcd}),
         false, "frame 14"},
        // subi r28, 100; sbc r29, r1, then subi r28, -100; sbci r29, -1.
        {le({0xb7cd, 0xb7de, 0x56c4, 0x09d1, 0xbfde, 0xbfcd, 0x59cc, 0x4fdf,
             0xbfde, 0xbfcd}),
         false, "frame 102"},
        // Any register pair: in r26, SPL; in r27, SPH; sbiw r26, 4; out.
        {le({0xb7ad, 0xb7be, 0x9714, 0xbfbe, 0xbfad}), false, "frame 6"},
        // ldi r28, 0xff; out SPL, r28: a stack the code cannot follow.
        {le({0xefcf, 0xbfcd}), false, "unknown"},
        // in r28, SPL; in r29, SPH; ldi r28, 0; out: the copy is gone.
        {le({0xb7cd, 0xb7de, 0xe0c0, 0xbfde, 0xbfcd}), false, "unknown"},
        // rcall out; rjmp out; jmp 0x23a; icall.
        {le({0xd010, 0xc010, 0x940c, 0x011d, 0x9509}), false,
         "frame 2, call 0x122, out 0x124 held 0, out 0x23a held 0, "
         "indirect 0x108"},
        // brne out of the code (libgcc's loops); a call cut in half.
        {le({0xf7a9}), false, "frame 2, out 0xec held 0"},
        {le({0x940e}), false, "unknown"},
        // lds with an address that looks like code is skipped.
        {le({0x9180, 0x940e, 0x9508}), false, "frame 2"},
    };
    for (const auto &c : cases) {
        code_facts f = decode_avr(c.code.data(), c.code.size(), 0x100, c.pc3);
        EXPECT_EQ(facts(f), c.want) << c.want;
    }
}
