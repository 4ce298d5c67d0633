// GCC's call graph (.ci) and stack files (.su) read, on text as GCC 12
// for Cortex-M4 writes it; damaged text is an error that says where.
#include "stack/call_info.h"
#include "words/words.h"

#include <gtest/gtest.h>

#include <string>

using namespace murvelin;

namespace {

// The run's language for one test, German again after it.
struct speaking {
    // Language is a setting of the whole run, so a test that changes it holds one of these for as
    // long as it needs the words.
    explicit speaking(language l) { speak(l); }
    ~speaking() { speak(language::de); }
};

// From arm-none-eabi-gcc 12 -O2 -fcallgraph-info=su: a static clone, a
// repeated node, an external function, a call through a pointer, a
// dynamic frame, a C++ node.
const char *const ci = R"ci(graph: { title: "t.c"
node: { title: "t.c:scale.constprop.0" label: "scale.constprop\nt.c:37:38\n0 bytes (static)" }
node: { title: "rec" label: "rec\nt.c:7:5\n56 bytes (static)" }
edge: { sourcename: "rec" targetname: "rec" label: "t.c:7:61" }
node: { title: "vla" label: "vla\nt.c:8:5\n16 bytes (dynamic)" }
node: { title: "memset" label: "__builtin_memset\n<built-in>" shape : ellipse }
edge: { sourcename: "vla" targetname: "memset" }
node: { title: "memset" label: "memset\n/usr/include/newlib/string.h:33:9" shape : ellipse }
node: { title: "disp" label: "disp\nt.c:10:5\n8 bytes (dynamic,bounded)" }
node: { title: "__indirect_call" label: "Indirect Call Placeholder" shape : ellipse }
edge: { sourcename: "disp" targetname: "__indirect_call" label: "t.c:10:32" }
node: { title: "_ZN5motor8drehzahlEi" label: "int motor::drehzahl(int)\nmotor.cpp:3:31\n0 bytes (static)" }
}
)ci";

} // namespace

// In the raw string the \n inside a label is a backslash and an n, as in the file, and the reader
// has to turn it into the break between name, place and frame size.
TEST(call_info, reads_gcc_graph)
{
    call_info g;
    std::string why;
    ASSERT_TRUE(read_call_info(ci, g, why)) << why;
    // The two memset nodes are both kept, at 3 and 4: a repeated title is not merged, so a user of
    // the nodes must expect duplicates.
    ASSERT_EQ(g.nodes.size(), 8u);
    EXPECT_EQ(g.nodes[0].title, "t.c:scale.constprop.0");
    // The file is the label's second line without line and column: t.c:37:38 gives t.c.
    EXPECT_EQ(g.nodes[0].file, "t.c");
    EXPECT_TRUE(g.nodes[0].defined);
    EXPECT_EQ(g.nodes[1].bytes, 56u);
    EXPECT_EQ(g.nodes[2].kind, frame_kind::dynamic);
    // A node counts as defined when its label gives a frame size. The first memset has neither
    // size nor file, as <built-in> is no place; the second names the header that declares it and
    // is still not defined.
    EXPECT_FALSE(g.nodes[3].defined);
    EXPECT_EQ(g.nodes[3].file, "");
    EXPECT_EQ(g.nodes[4].file, "/usr/include/newlib/string.h");
    // "dynamic,bounded" is a kind of its own, apart from plain "dynamic" at node 2.
    EXPECT_EQ(g.nodes[5].kind, frame_kind::bounded);
    EXPECT_EQ(g.nodes[5].bytes, 8u);
    EXPECT_FALSE(g.nodes[6].defined);
    EXPECT_EQ(g.nodes[7].title, "_ZN5motor8drehzahlEi");
    ASSERT_EQ(g.edges.size(), 3u);
    EXPECT_EQ(g.edges[0].from, "rec");
    EXPECT_EQ(g.edges[0].where, "t.c:7:61");
    // An edge without a label is valid and leaves the place empty.
    EXPECT_EQ(g.edges[1].where, "");
    EXPECT_EQ(g.edges[2].to, indirect_title);
    std::string_view file, name;
    // A title with a file in front is split at the colon before the function name. The colon of a
    // drive letter must stay in the file, and a title without a colon is all name. file and name
    // are views and own no text.
    split_title(g.nodes[0].title, file, name);
    EXPECT_EQ(file, "t.c");
    EXPECT_EQ(name, "scale.constprop.0");
    split_title("C:\\src\\a.c:init", file, name);
    EXPECT_EQ(file, "C:\\src\\a.c");
    EXPECT_EQ(name, "init");
    split_title("main", file, name);
    EXPECT_EQ(file, "");
    EXPECT_EQ(name, "main");
}

TEST(call_info, damaged_graph_says_where)
{
    const std::string good = ci;
    struct {
        std::string text, why;
    } cases[] = {
        {"", "Zeile 1: kein Graph (eine Datei von -fcallgraph-info?)"},
        {"graph: { title: \"t.c\n", "Zeile 2: Zeichenkette ohne Ende"},
        {"graph: { node: { label: \"x\" } }", "Zeile 1: Knoten ohne Titel"},
        {"graph: { edge: { sourcename: \"a\" } }",
         "Zeile 1: Kante ohne Quelle oder Ziel"},
        {"graph: { node: { title: \"a\" label: \"a\\nb.c:1:2\\nzwei bytes "
         "(static)\" } }",
         "Zeile 1: Knoten mit unlesbarer Rahmengroesse"},
        {"graph: { node: { title: \"a\" label: \"a\\nb.c:1:2\\n"
         "99999999999999999999999 bytes (static)\" } }",
         "Zeile 1: Knoten mit unlesbarer Rahmengroesse"},
        {"graph: { graph: { } }", "Zeile 1: Graph in einem Graphen"},
        {"node: { title: \"a\" }", "Zeile 1: Eintrag ausserhalb eines Graphen"},
        {"graph: {\n}\n}", "Zeile 3: '}' ohne '{'"},
        {"graph: { title \"t\" }", "Zeile 1: ':' erwartet"},
        {good.substr(0, good.size() - 3), "Zeile 12: '}' fehlt am Ende"},
    };
    for (const auto &c : cases) {
        call_info g;
        std::string why;
        EXPECT_FALSE(read_call_info(c.text, g, why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
    // Every cut of a real file: an answer or an error with a reason.
    for (std::size_t n = 0; n < good.size(); ++n) {
        call_info g;
        std::string why;
        // Success is allowed too: without its final line end the graph is still complete. Only a
        // refusal with no reason is wrong.
        if (!read_call_info(std::string_view(good).substr(0, n), g, why)) {
            EXPECT_FALSE(why.empty()) << n;
        }
    }
}

// Strings as GCC writes them and as a damaged file may: escapes, raw
// line breaks (counted for the line an error names), an escaped quote;
// of two labels the last counts.
TEST(call_info, strings_and_labels)
{
    // The first label of f has an unreadable frame size and is still accepted, because the second
    // replaces it. So the size may be judged only once the whole node is read; the last of the
    // cases below has the two labels the other way round and must fail.
    call_info g;
    std::string why;
    ASSERT_TRUE(read_call_info(
        "graph: { title: \"t\nu\"\n"
        "node: { title: \"a\\\"b\" label: \"x\\\\y\" }\n"
        "node: { title: \"f\" label: \"f\\nt.c:1:2\\nzz bytes (static)\" "
        "label: \"f\\nt.c:1:2\\n4 bytes (static)\" }\n"
        "edge: { sourcename: \"f\" targetname: \"a\\\"b\" label: \"t.c:1\" "
        "label: \"t.c:2:3\" }\n}",
        g, why))
        << why;
    ASSERT_EQ(g.nodes.size(), 2u);
    EXPECT_EQ(g.nodes[0].title, "a\"b");
    // The label x\\y is unescaped to x\y, one line with no frame size, so the node is not defined.
    EXPECT_FALSE(g.nodes[0].defined);
    EXPECT_EQ(g.nodes[1].bytes, 4u);
    EXPECT_TRUE(g.nodes[1].defined);
    ASSERT_EQ(g.edges.size(), 1u);
    EXPECT_EQ(g.edges[0].to, "a\"b");
    EXPECT_EQ(g.edges[0].where, "t.c:2:3");
    struct {
        std::string text, why;
    } cases[] = {
        // A raw break, an escaped one (no line), a raw one, no end.
        {"graph: { title: \"t\n\\n\nx", "Zeile 3: Zeichenkette ohne Ende"},
        {"graph: { title: \"t\\", "Zeile 1: Zeichenkette ohne Ende"},
        {"graph: { title: \"a\nb\"\n title \"t\" }", "Zeile 3: ':' erwartet"},
        {"graph: { node: { title: \"f\" label: \"f\\nt.c:1:2\\n4 bytes "
         "(static)\" label: \"f\\nt.c:1:2\\nzz bytes (static)\" } }",
         "Zeile 1: Knoten mit unlesbarer Rahmengroesse"},
    };
    for (const auto &c : cases) {
        call_info h;
        std::string said;
        EXPECT_FALSE(read_call_info(c.text, h, said)) << c.text;
        EXPECT_EQ(said, c.why) << c.text;
    }
}

// Fields are separated by tabs, and the place is file:line:column:name. Neither end can be split
// at the nearest colon alone: a drive letter puts one in the file, and a C++ name has its own
// after the column.
TEST(call_info, reads_stack_usage)
{
    // avr-gcc 5.4 and arm-none-eabi-gcc 12 lines, a C++ name, a path
    // with a drive letter, a clone, a line end of Windows.
    const char *su = "main.c:37:38:scale.constprop\t0\tstatic\n"
                     "motor.cpp:3:31:int motor::drehzahl(int)\t0\tstatic\n"
                     "C:\\fw\\t.c:8:5:vla\t16\tdynamic\r\n"
                     "\n"
                     "src/t.c:9:5:bounded\t8\tdynamic,bounded";
    std::vector<su_line> lines;
    std::string why;
    ASSERT_TRUE(read_stack_usage(su, lines, why)) << why;
    // Five lines of text give four entries: the blank one is skipped, and the last counts without
    // a line end.
    ASSERT_EQ(lines.size(), 4u);
    // The name has no clone number here, while the graph's title for the same kind of clone is
    // scale.constprop.0.
    EXPECT_EQ(lines[0].name, "scale.constprop");
    EXPECT_EQ(lines[0].file, "main.c");
    EXPECT_EQ(lines[1].name, "int motor::drehzahl(int)");
    EXPECT_EQ(lines[2].file, "C:\\fw\\t.c");
    EXPECT_EQ(lines[2].bytes, 16u);
    // This line ends in CR LF; the CR has to go before the kind is compared.
    EXPECT_EQ(lines[2].kind, frame_kind::dynamic);
    EXPECT_EQ(lines[3].kind, frame_kind::bounded);

    struct {
        const char *text, *why;
    } bad[] = {
        {"main.c:1:2:f\t8", "Zeile 1: keine drei Felder (Ort, Bytes, Art)"},
        {"main.c:1:2:f\tacht\tstatic", "Zeile 1: Bytes oder Art unlesbar"},
        {"\nmain.c:1:2:f\t8\tstatisch", "Zeile 2: Bytes oder Art unlesbar"},
        {"main.c:f\t8\tstatic",
         "Zeile 1: Ort ohne Datei, Zeile, Spalte und Funktion"},
        {"main.c:1:2:\t8\tstatic",
         "Zeile 1: Ort ohne Datei, Zeile, Spalte und Funktion"},
    };
    for (const auto &c : bad) {
        // Entries from the sound text or an earlier case would otherwise still be in the list.
        lines.clear();
        EXPECT_FALSE(read_stack_usage(c.text, lines, why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
}

// Where a file is damaged, in either language: the line's number in its
// place, a reason of each kind.
TEST(call_info, why_in_either_language)
{
    // Returns the reason as a string of its own. The check is an EXPECT because a fatal one cannot
    // stand in a function that returns a value.
    auto ci_why = [](const char *text) {
        call_info g;
        std::string why;
        EXPECT_FALSE(read_call_info(text, g, why)) << text;
        return why;
    };
    auto su_why = [](const char *text) {
        std::vector<su_line> lines;
        std::string why;
        EXPECT_FALSE(read_stack_usage(text, lines, why)) << text;
        return why;
    };
    for (language l : {language::de, language::en}) {
        // Has to come before the table: the calls in it run while it is built, and the reasons are
        // worded in the language set by then. For the same reason the table is built anew for each
        // language.
        speaking in(l);
        const struct {
            std::string said;
            const char *de, *en;
        } cases[] = {
            {ci_why(""),
             "Zeile 1: kein Graph (eine Datei von -fcallgraph-info?)",
             "line 1: no graph (is it a file from -fcallgraph-info?)"},
            {ci_why("graph: { title: \"t.c\n"),
             "Zeile 2: Zeichenkette ohne Ende", "line 2: unterminated string"},
            {ci_why("graph: {\n\n title \"t\" }"), "Zeile 3: ':' erwartet",
             "line 3: ':' expected"},
            {ci_why("graph: {\n}\n}"), "Zeile 3: '}' ohne '{'",
             "line 3: '}' without '{'"},
            {ci_why("graph: { edge: { sourcename: \"a\" } }"),
             "Zeile 1: Kante ohne Quelle oder Ziel",
             "line 1: edge without a source or target"},
            {ci_why("graph: { node: { title: \"a\" }"),
             "Zeile 1: '}' fehlt am Ende", "line 1: '}' missing at the end"},
            {su_why("\nmain.c:1:2:f\t8"),
             "Zeile 2: keine drei Felder (Ort, Bytes, Art)",
             "line 2: not three fields (place, bytes, kind)"},
            {su_why("main.c:1:2:f\tacht\tstatic"),
             "Zeile 1: Bytes oder Art unlesbar",
             "line 1: bytes or kind unreadable"},
            {su_why("main.c:f\t8\tstatic"),
             "Zeile 1: Ort ohne Datei, Zeile, Spalte und Funktion",
             "line 1: place without file, line, column and function"},
        };
        for (const auto &c : cases)
            EXPECT_EQ(c.said, l == language::de ? c.de : c.en);
    }
}

// The cut is not simply at the first or last space. "unsigned int f(char)" loses two words, the
// spaces inside std::pair<int, int> do not count, "operator new" keeps its own space, and the
// const after the parameters stays. Names without a return type, such as main or a constructor,
// come back unchanged.
TEST(call_info, return_type_dropped)
{
    struct {
        const char *in, *out;
    } cases[] = {
        {"int motor::drehzahl(int)", "motor::drehzahl(int)"},
        {"main", "main"},
        {"scale.constprop", "scale.constprop"},
        {"unsigned int f(char)", "f(char)"},
        {"std::pair<int, int> g(std::pair<int, int>)",
         "g(std::pair<int, int>)"},
        {"void* operator new(unsigned int)", "operator new(unsigned int)"},
        {"bool a::operator()(int) const", "a::operator()(int) const"},
        {"motor::motor()", "motor::motor()"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(without_return_type(c.in), c.out) << c.in;
}
