// The call graph of real programs (tests/data/stack, made by
// make_stack.sh): a Cortex-M4 program linked with newlib-nano, its
// bounds from GCC's call graph files, from its stack files alone and from
// its code alone, each checked against a count by hand.
#include "elf/elf_file.h"
#include "elf_text.h"
#include "stack/stack_program.h"
#include "words/words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

using namespace murvelin;

namespace {

// The run's language for one test, German again after it.
struct speaking {
    explicit speaking(language l) { speak(l); }
    ~speaking() { speak(language::de); }
};

std::string data(const char *name)
{
    return file_text(std::string(MURVELIN_DATA_DEFAULT) + "/stack/" + name);
}

// The program of app.elf with the files named (".ci", ".su" or none).
stack_program program(const std::string &with)
{
    std::string elf = data("app.elf"), why;
    elf_source src = source_of(elf);
    elf_file e;
    EXPECT_TRUE(read_elf(src, e, why)) << why;
    call_info ci;
    std::vector<su_line> su;
    for (const char *f : {"app", "periph", "start"}) {
        if (with.find(".ci") != std::string::npos) {
            EXPECT_TRUE(
                read_call_info(data((std::string(f) + ".ci").c_str()), ci, why))
                << why;
        }
        if (with.find(".su") != std::string::npos) {
            EXPECT_TRUE(read_stack_usage(data((std::string(f) + ".su").c_str()),
                                         su, why))
                << why;
        }
    }
    stack_program p;
    EXPECT_TRUE(build_program(src, e, ci, su, p, why)) << why;
    return p;
}

const char *const froms[] = {"-", "ci", "su", "code", "ziel"};

// "main 16 ci > init 8 ci > ^periph_init 8 ci", a tail call with '^'.
std::string path_of(const stack_program &p, const root_bound &b)
{
    std::string s;
    for (const path_step &x : b.path) {
        if (!s.empty())
            s += " > ";
        s += (x.tail ? "^" : "") + p.fns[x.fn].name + " " +
             std::to_string(x.frame) + " " + froms[static_cast<int>(x.from)];
    }
    return s;
}

std::map<std::string, const root_bound *>
by_name(const stack_program &p, const std::vector<root_bound> &r)
{
    std::map<std::string, const root_bound *> m;
    for (const root_bound &b : r)
        m[p.fns[b.fn].name] = &b;
    return m;
}

// "recursion depth, indirect dispatch app.c:33:12", sorted.
std::string reasons(const stack_program &p, const root_bound &b)
{
    const char *kinds[] = {"recursion", "indirect", "dynamic", "unknown"};
    std::vector<std::string> v;
    for (const stack_reason &x : b.reasons)
        v.push_back(std::string(kinds[static_cast<int>(x.kind)]) + " " +
                    p.fns[x.fn].name + (x.where.empty() ? "" : " " + x.where));
    std::sort(v.begin(), v.end(),
              [](const std::string &a, const std::string &c) {
                  return a.substr(a.find(' ')) < c.substr(c.find(' '));
              });
    std::string s;
    for (const std::string &x : v)
        s += (s.empty() ? "" : ", ") + x;
    return s;
}

} // namespace

// The frames by hand, from the .ci files and from arm-none-eabi-objdump
// -d of app.elf (newlib-nano's own code has no files):
//   Reset_Handler 8 (ci; push {r3, lr}), main 16 (push {r3, r4, r5, lr}),
//   app.c:init 8: bl memset, then ldmia sp!, {r3, lr}; b.w periph_init:
//   a tail call. periph_init 8 > periph.c:init 0. depth 24 (push {r4,
//   lr}; sub sp, #16) calls itself. scratch 16, dynamic (sub.w sp, sp,
//   r3) > memset 12 (push {r4, r5, lr}).
//   SysTick_Handler 8 > periph_poll 16 (sub sp, #16).
//   USART1_IRQHandler 8 > dispatch 8, blx r3 through the table.
//   cmd_b 0 tail-calls snprintf (b.w): snprintf 128 (push {r2, r3};
//   push {r4, lr}; sub sp, #112) > _svfprintf_r 152 (stmdb of 9; sub sp,
//   #116) > __ssputs_r 32 (stmdb of 8) > _realloc_r 24 (push of 6) >
//   _malloc_r 24 > _sbrk_r 16 > _sbrk 0: 376; _svfprintf_r > _printf_i
//   48 (stmdb of 8; sub sp, #16) > _printf_common 40 (stmdb of 10), both
//   calling the output function through a pointer (blx r8, blx r9).
TEST(stack_program, cortex_m4_by_hand)
{
    // The same counts from the call graph files, the stack files alone
    // (edges from the code) and the code alone.
    struct {
        const char *with, *from, *dispatch_at;
    } inputs[] = {{".ci.su", "ci", "app.c:33:12"},
                  {".su", "su", "0x8000152"},
                  {"", "code", "0x8000152"}};
    for (const auto &in : inputs) {
        SCOPED_TRACE(in.with);
        stack_program p = program(in.with);
        auto roots = bound_stack(p, {});
        auto r = by_name(p, roots);
        std::string f = std::string(" ") + in.from;
        ASSERT_EQ(r.count("Reset_Handler"), 1u);
        EXPECT_EQ(r["Reset_Handler"]->bytes, 8u + 16 + 16 + 12);
        EXPECT_FALSE(r["Reset_Handler"]->certain);
        EXPECT_EQ(path_of(p, *r["Reset_Handler"]),
                  "Reset_Handler 8" + f + " > main 16" + f + " > scratch 16" +
                      f + " > memset 12 code");
        EXPECT_EQ(reasons(p, *r["Reset_Handler"]),
                  "recursion depth, dynamic scratch");

        EXPECT_EQ(r["SysTick_Handler"]->bytes, 24u);
        EXPECT_TRUE(r["SysTick_Handler"]->certain);
        EXPECT_EQ(path_of(p, *r["SysTick_Handler"]),
                  "SysTick_Handler 8" + f + " > periph_poll 16" + f);
        EXPECT_EQ(r["USART1_IRQHandler"]->bytes, 16u);
        EXPECT_EQ(reasons(p, *r["USART1_IRQHandler"]),
                  std::string("indirect dispatch ") + in.dispatch_at);
        EXPECT_EQ(r["cmd_b"]->bytes, 376u);
        EXPECT_EQ(path_of(p, *r["cmd_b"]),
                  "cmd_b 0" + f +
                      " > ^snprintf 128 code > _svfprintf_r 152 code > "
                      "__ssputs_r 32 code > _realloc_r 24 code > _malloc_r "
                      "24 code > _sbrk_r 16 code > _sbrk 0" +
                      f);
        EXPECT_EQ(reasons(p, *r["cmd_b"]),
                  "indirect _printf_common 0x8000838, indirect _printf_i "
                  "0x8000998");
        EXPECT_EQ(r.count("cmd_a"), 1u);

        // The two static init stay two, each of its file.
        auto inits = matching(p, "init");
        ASSERT_EQ(inits.size(), 2u);
        EXPECT_EQ(matching(p, "app.c:init").size(), 1u);
        EXPECT_EQ(p.fns[matching(p, "app.c:init")[0]].frame, 8u);
        EXPECT_EQ(p.fns[matching(p, "periph.c:init")[0]].frame, 0u);

        // Settled as a target file would: the table's callees, the
        // output function, the recursion 8 deep, the array 64 bytes.
        auto one = [&](const char *n) { return matching(p, n).at(0); };
        stack_notes notes;
        notes.indirect = {{one("dispatch"), one("cmd_a")},
                          {one("dispatch"), one("cmd_b")},
                          {one("_printf_common"), one("__ssputs_r")},
                          {one("_printf_i"), one("__ssputs_r")}};
        notes.depth = {{one("depth"), 8}};
        notes.dynamic = {{one("scratch"), 64}};
        // cmd_b is called now: a root only as declared.
        notes.roots = {one("cmd_b")};
        roots = bound_stack(p, notes);
        r = by_name(p, roots);
        ASSERT_EQ(r.count("cmd_a"), 0u);
        ASSERT_EQ(r.count("cmd_b"), 1u);
        // 8 + 16 + max(init 8 + memset 12, 8 * depth 24, scratch 64 +
        // memset 12) = 216.
        EXPECT_EQ(r["Reset_Handler"]->bytes, 216u);
        EXPECT_TRUE(r["Reset_Handler"]->certain);
        // snprintf 128 + _svfprintf_r 152 + _printf_i 48 + _printf_common
        // 40 + __ssputs_r 32 + _realloc_r 24 + _malloc_r 24 + _sbrk_r 16.
        const std::uint64_t print = 128 + 152 + 48 + 40 + 32 + 24 + 24 + 16;
        EXPECT_EQ(r["cmd_b"]->bytes, print);
        EXPECT_TRUE(r["cmd_b"]->certain);
        EXPECT_EQ(r["USART1_IRQHandler"]->bytes, 8u + 8 + print);
        EXPECT_TRUE(r["USART1_IRQHandler"]->certain);
    }
}

// avr.elf by hand from avr-objdump -d (each frame with the 2 bytes of
// the return address, as avr-gcc's .su counts it): main 6 (push r28,
// r29; rcall .+0), large 105 (push r17, r28, r29; in SPL/SPH; subi r28,
// 100; sbc r29, r1; out), small 17 (sbiw r28, 12), pushes 3, leaf 2,
// divide 2 > libgcc's __udivmodhi4 2 (no symbol type, no file), the
// handler 17 (15 pushes) > leaf 2.
TEST(stack_program, avr_by_hand)
{
    std::string elf = data("avr.elf"), why;
    elf_source src = source_of(elf);
    elf_file e;
    ASSERT_TRUE(read_elf(src, e, why)) << why;
    std::vector<su_line> su;
    ASSERT_TRUE(read_stack_usage(data("avr.su"), su, why)) << why;
    for (bool files : {true, false}) {
        SCOPED_TRACE(files);
        stack_program p;
        ASSERT_TRUE(build_program(src, e, {},
                                  files ? su : std::vector<su_line>{}, p, why))
            << why;
        std::string f = files ? " su" : " code";
        auto roots = bound_stack(p, {});
        auto r = by_name(p, roots);
        ASSERT_EQ(roots.size(), 2u);
        EXPECT_EQ(r["main"]->bytes, 6u + 105 + 2);
        EXPECT_TRUE(r["main"]->certain);
        EXPECT_EQ(path_of(p, *r["main"]),
                  "main 6" + f + " > large 105" + f + " > leaf 2" + f);
        EXPECT_EQ(r["__vector_16"]->bytes, 17u + 2);
        auto div = matching(p, "__udivmodhi4");
        ASSERT_EQ(div.size(), 1u);
        EXPECT_EQ(p.fns[div[0]].frame, 2u);
        EXPECT_EQ(p.fns[div[0]].from, frame_from::code);
        // Each frame of the code as avr-gcc counts it.
        for (const su_line &l : files ? std::vector<su_line>{} : su) {
            auto m = matching(p, l.name);
            ASSERT_EQ(m.size(), 1u) << l.name;
            EXPECT_EQ(p.fns[m[0]].frame, l.bytes) << l.name;
        }
    }
}

TEST(stack_program, thumb_frames_equal_gcc)
{
    // Every frame GCC printed, read back from the code alone.
    stack_program p = program("");
    std::vector<su_line> su;
    std::string why;
    for (const char *f : {"app.su", "periph.su", "start.su"})
        ASSERT_TRUE(read_stack_usage(data(f), su, why)) << why;
    for (const su_line &l : su) {
        // The two static init by their files.
        std::string name = l.name == "init" ? l.file + ":init" : l.name;
        auto m = matching(p, name);
        ASSERT_EQ(m.size(), 1u) << name;
        EXPECT_EQ(p.fns[m[0]].frame, l.bytes) << name;
        EXPECT_EQ(p.fns[m[0]].kind, l.kind) << name;
    }
}

TEST(stack_program, damaged_files)
{
    // Every cut of both ELF files and a byte flipped every 7 bytes: an
    // error that says why or an answer, never a read beyond the bytes.
    for (const char *name : {"avr.elf", "app.elf"}) {
        const std::string whole = data(name);
        auto run = [](const std::string &t) {
            std::string why;
            elf_source src = source_of(t);
            elf_file e;
            if (!read_elf(src, e, why))
                return;
            stack_program p;
            if (!build_program(src, e, {}, {}, p, why)) {
                EXPECT_FALSE(why.empty());
                return;
            }
            bound_stack(p, {});
        };
        for (std::size_t n = 0; n < whole.size(); n += 3)
            run(whole.substr(0, n));
        for (std::size_t i = 0; i < whole.size(); i += 7) {
            std::string t = whole;
            t[i] = static_cast<char>(t[i] ^ 0x5A);
            run(t);
        }
    }
    // An ELF without a symbol table says so.
    std::string elf = data("../elf/cm4/fw_v1_stripped.elf"), why;
    elf_source src = source_of(elf);
    elf_file e;
    ASSERT_TRUE(read_elf(src, e, why)) << why;
    stack_program p;
    EXPECT_FALSE(build_program(src, e, {}, {}, p, why));
    EXPECT_EQ(why, "keine Symboltabelle (Datei ohne Symbole?)");
    {
        speaking in(language::en);
        EXPECT_FALSE(build_program(src, e, {}, {}, p, why));
        EXPECT_EQ(why, "no symbol table (a file without symbols?)");
    }
}
