// The worst case per root on call graphs in memory: tail calls, the
// reasons an answer is uncertain, recursion by components, the notes of
// a target file, and a deep graph without deep recursion of its own.
#include "stack/stack_bound.h"
#include "stack/stack_worst.h"

#include <gtest/gtest.h>

#include <string>

using namespace murvelin;

namespace {

stack_fn fn(const char *name, std::uint64_t frame,
            frame_from from = frame_from::ci)
{
    stack_fn f;
    f.name = name;
    f.frame = frame;
    f.from = from;
    return f;
}

// The names along a root's path: "main 8 > parse 16 > ^memcpy 0" (^: a
// tail call).
std::string path_of(const stack_program &p, const root_bound &b)
{
    std::string s;
    for (const path_step &x : b.path) {
        if (!s.empty())
            s += " > ";
        s += (x.tail ? "^" : "") + p.fns[x.fn].name + " " +
             std::to_string(x.frame);
    }
    return s;
}

} // namespace

TEST(stack_bound, deepest_path_and_tail_calls)
{
    stack_program p;
    p.fns = {fn("main", 8),
             fn("parse", 16),
             fn("emit", 24),
             fn("memcpy", 8, frame_from::code),
             fn("leaf", 40),
             fn("isr", 32),
             fn("sprintf", 0, frame_from::code),
             fn("vfprintf", 96, frame_from::code)};
    // main > parse > emit; parse > leaf; emit tail-calls memcpy;
    // sprintf tail-calls vfprintf; isr calls sprintf.
    p.calls = {{0, 1, false}, {1, 2, false}, {1, 4, false},
               {2, 3, true},  {5, 6, false}, {6, 7, true}};
    auto roots = bound_stack(p, {});
    ASSERT_EQ(roots.size(), 2u);
    // main 8 + parse 16 + max(emit 24 | memcpy 8 alone, leaf 40) = 64.
    EXPECT_EQ(roots[0].fn, 0u);
    EXPECT_EQ(roots[0].bytes, 64u);
    EXPECT_TRUE(roots[0].certain);
    EXPECT_EQ(path_of(p, roots[0]), "main 8 > parse 16 > leaf 40");
    // isr 32 + vfprintf 96 (sprintf's 0 gone at the tail call) = 128.
    EXPECT_EQ(roots[1].bytes, 128u);
    EXPECT_EQ(path_of(p, roots[1]), "isr 32 > sprintf 0 > ^vfprintf 96");

    // A tail call out of a big frame: the callee alone, when it is more.
    p.fns[2].frame = 4;
    p.fns[3].frame = 100;
    roots = bound_stack(p, {});
    EXPECT_EQ(roots[0].bytes, 8u + 16 + 100);
    EXPECT_EQ(path_of(p, roots[0]), "main 8 > parse 16 > emit 4 > ^memcpy 100");
}

TEST(stack_bound, reasons_and_notes)
{
    stack_program p;
    p.fns = {fn("main", 8),   fn("dispatch", 16), fn("cmd_a", 24),
             fn("cmd_b", 48), fn("vla", 32),      fn("memchr", 0)};
    p.fns[1].indirect = true;
    p.fns[1].indirect_where = "uart.c:41:9";
    p.fns[4].kind = frame_kind::dynamic;
    p.fns[5].from = frame_from::none;
    // main > dispatch (indirect), main > vla > memchr; cmd_a and cmd_b
    // are uncalled but for the pointer.
    p.calls = {{0, 1, false}, {0, 4, false}, {4, 5, false}};
    auto roots = bound_stack(p, {});
    ASSERT_EQ(roots.size(), 3u); // main, cmd_a, cmd_b
    const root_bound &m = roots[0];
    EXPECT_FALSE(m.certain);
    // What is known: main 8 + vla 32 + memchr 0.
    EXPECT_EQ(m.bytes, 40u);
    ASSERT_EQ(m.reasons.size(), 3u);
    EXPECT_EQ(m.reasons[0].kind, reason_kind::indirect);
    EXPECT_EQ(m.reasons[0].where, "uart.c:41:9");
    EXPECT_EQ(m.reasons[1].kind, reason_kind::dynamic);
    EXPECT_EQ(m.reasons[1].fn, 4u);
    EXPECT_EQ(m.reasons[2].kind, reason_kind::unknown);
    EXPECT_EQ(m.reasons[2].fn, 5u);
    EXPECT_TRUE(roots[1].certain);

    // Each settled by a note: dispatch calls cmd_a and cmd_b, vla's
    // frame is at most 64, memchr's 16.
    stack_notes n;
    n.indirect = {{1, 2}, {1, 3}};
    n.dynamic = {{4, 64}};
    n.frames = {{5, 16}};
    n.roots = {3, 0};
    roots = bound_stack(p, n);
    ASSERT_EQ(roots.size(), 2u); // main, then cmd_b as declared
    EXPECT_TRUE(roots[0].certain);
    // max(dispatch 16 + cmd_b 48, vla 64 + memchr 16) = 80, + main 8.
    EXPECT_EQ(roots[0].bytes, 88u);
    EXPECT_EQ(path_of(p, roots[0]), "main 8 > vla 64 > memchr 16");
    EXPECT_EQ(roots[0].path[1].from, frame_from::target);
    EXPECT_EQ(roots[1].fn, 3u);
    EXPECT_EQ(roots[1].bytes, 48u);
}

TEST(stack_bound, recursion_by_components)
{
    stack_program p;
    // main > expr <> term > factor > expr (one cycle of three), term >
    // leaf; main > fact > fact (a self-recursion).
    p.fns = {fn("main", 8),   fn("expr", 16), fn("term", 24),
             fn("factor", 8), fn("leaf", 40), fn("fact", 12)};
    p.calls = {{0, 1, false}, {1, 2, false}, {2, 3, false}, {3, 1, false},
               {2, 4, false}, {0, 5, false}, {5, 5, false}, {2, 1, false}};
    auto roots = bound_stack(p, {});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_FALSE(roots[0].certain);
    ASSERT_EQ(roots[0].reasons.size(), 2u);
    EXPECT_EQ(roots[0].reasons[0].kind, reason_kind::recursion);
    EXPECT_EQ(roots[0].reasons[0].cycle, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(roots[0].reasons[1].cycle, (std::vector<std::size_t>{5}));

    // Depths for each: expr, term, factor 4 deep at most, fact 10.
    stack_notes n;
    n.depth = {{1, 4}, {2, 4}, {3, 4}, {5, 10}};
    roots = bound_stack(p, n);
    EXPECT_TRUE(roots[0].certain);
    // main 8 + max(4 * (16 + 24 + 8) + leaf 40, 10 * 12) = 8 + 232.
    EXPECT_EQ(roots[0].bytes, 240u);
    EXPECT_EQ(path_of(p, roots[0]), "main 8 > expr 16 > term 24 > leaf 40");
    // One depth missing: the cycle stays unsure.
    n.depth.erase(n.depth.begin() + 1);
    roots = bound_stack(p, n);
    EXPECT_FALSE(roots[0].certain);
    ASSERT_EQ(roots[0].reasons.size(), 1u);
    EXPECT_EQ(roots[0].reasons[0].fn, 1u);

    // A recursion nobody else calls is a root, once.
    p.calls = {{1, 2, false}, {2, 1, false}};
    roots = bound_stack(p, {});
    ASSERT_EQ(roots.size(), 5u);
    EXPECT_EQ(roots[1].fn, 1u);
    EXPECT_FALSE(roots[1].certain);
}

TEST(stack_bound, deep_chain_and_bad_indexes)
{
    // 200 000 functions in one chain, and one cycle through all of them:
    // no recursion of the analysis itself. Calls out of range ignored.
    stack_program p;
    const std::size_t n = 200000;
    for (std::size_t i = 0; i < n; ++i)
        p.fns.push_back(fn("f", 2));
    for (std::size_t i = 0; i + 1 < n; ++i)
        p.calls.push_back({i, i + 1, false});
    p.calls.push_back({0, n + 5, false});
    auto roots = bound_stack(p, {});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].bytes, 2 * n);
    EXPECT_EQ(roots[0].path.size(), n);
    p.calls.push_back({n - 1, 0, false});
    stack_notes notes;
    notes.roots = {7, n + 1};
    roots = bound_stack(p, notes);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_FALSE(roots[0].certain);
    EXPECT_EQ(roots[0].reasons.at(0).cycle.size(), n);
}

TEST(stack_bound, declared_names_match)
{
    stack_program p;
    p.fns = {fn("init", 0), fn("init", 0), fn("DMA1_Stream0_IRQHandler", 0),
             fn("motor::drehzahl(int)", 0)};
    p.fns[0].file = "src/a.c";
    p.fns[1].file = "b.c";
    using v = std::vector<std::size_t>;
    EXPECT_EQ(matching(p, "init"), (v{0, 1}));
    EXPECT_EQ(matching(p, "a.c:init"), (v{0}));
    EXPECT_EQ(matching(p, "*.c:init"), (v{0, 1}));
    EXPECT_EQ(matching(p, "DMA1_*"), (v{2}));
    EXPECT_EQ(matching(p, "motor::drehzahl(int)"), (v{3}));
    EXPECT_EQ(matching(p, "motor::*"), (v{3}));
    EXPECT_EQ(matching(p, "c.c:init"), v{});
}

namespace {

// An attributes section: "A", one subsection of vendor with the File
// attributes body (its size word written here).
std::string attributes(const std::string &vendor, const std::string &body)
{
    auto le = [](std::size_t n) {
        std::string w(4, '\0');
        for (int i = 0; i < 4; ++i)
            w[static_cast<std::size_t>(i)] = static_cast<char>(n >> (8 * i));
        return w;
    };
    std::string file = "\x01" + le(body.size() + 5) + body;
    std::string sub = vendor + std::string(1, '\0') + file;
    return "A" + le(sub.size() + 4) + sub;
}

} // namespace

TEST(stack_worst, the_fpu_by_the_attributes)
{
    // Tag_CPU_name "7E-M" (a text), Tag_CPU_arch 13, then Tag_FP_arch.
    const std::string cpu = std::string("\x05"
                                        "7E-M\0\x06\x0D",
                                        8);
    std::string fpu = attributes("aeabi", cpu + "\x0A\x05");
    std::string bad_length = fpu;
    bad_length[1] = '\x7F';
    struct {
        const char *what;
        std::string bytes;
        bool fpu;
    } cases[] = {
        {"VFPv4-D16", fpu, true},
        {"no FPU", attributes("aeabi", cpu + std::string("\x0A\x00", 2)),
         false},
        {"no Tag_FP_arch", attributes("aeabi", cpu), false},
        {"another vendor's", attributes("gnu", cpu + "\x0A\x05"), false},
        {"empty", "", false},
        {"no 'A'", "B" + fpu.substr(1), false},
        {"a length past the end", bad_length, false},
        {"cut short", fpu.substr(0, fpu.size() - 1), false},
        {"a text without its end",
         attributes("aeabi", "\x05"
                             "7E-M"),
         false},
        {"a number without its end", attributes("aeabi", "\x0A\x85"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(uses_fpu(c.bytes), c.fpu) << c.what;
    // Every cut of a real section ends, never reads past it.
    for (std::size_t n = 0; n < fpu.size(); ++n)
        EXPECT_FALSE(uses_fpu(fpu.substr(0, n))) << n;
}

TEST(stack_worst, levels_nest_and_the_handlers_of_none_form_one_more)
{
    // main 100; handlers A 10, B 30 (level 1), C 50 (level 2), D 70 (no
    // level), and tick, named in level 2 though no name says handler.
    stack_program p;
    p.fns = {fn("main", 100),        fn("A_IRQHandler", 10),
             fn("B_IRQHandler", 30), fn("C_IRQHandler", 50),
             fn("D_IRQHandler", 70), fn("tick", 90)};
    stack_notes none;
    std::vector<root_bound> roots = bound_stack(p, none);
    ASSERT_EQ(roots.size(), 6u);
    using levels = std::vector<std::vector<std::size_t>>;
    struct {
        const char *what;
        levels declared;
        std::uint64_t bytes;
        std::vector<std::string> deepest; // "name declared?" per level
    } cases[] = {
        // One level of every handler: the deepest handler once (tick is
        // an entry then, and the deeper one).
        {"none", {}, 100 + 70 + 8, {}},
        {"two and the rest",
         {{1, 2}, {3, 5}},
         100 + (30 + 8) + (90 + 8) + (70 + 8),
         {"B_IRQHandler 1", "tick 1", "D_IRQHandler 0"}},
        {"every handler named",
         {{1, 2, 3}, {4}},
         100 + (50 + 8) + (70 + 8),
         {"C_IRQHandler 1", "D_IRQHandler 1"}},
    };
    for (const auto &c : cases) {
        stack_worst w = worst_of(p, roots, 40, 8, c.declared);
        ASSERT_TRUE(w.bytes) << c.what;
        EXPECT_EQ(*w.bytes, c.bytes) << c.what;
        std::vector<std::string> got;
        for (const level_worst &l : w.levels)
            got.push_back(p.fns[roots[l.root].fn].name + " " +
                          (l.declared ? "1" : "0"));
        EXPECT_EQ(got, c.deepest) << c.what;
    }
    // An uncertain root leaves the program unbounded, levels or not.
    roots[3].certain = false;
    EXPECT_FALSE(worst_of(p, roots, 40, 8, {{1}, {3}}).bytes);
}
