// The stack's kept path read back: what it wrote, and every line that is
// not one of its own refused with the line named.
#include "verlauf/record/stack_path.h"

#include <gtest/gtest.h>

using namespace murvelin;

namespace {

// Takes the steps of a stack path to text and back, then gives the reader texts that each break
// one rule of the format. Both tests build on this header line, which carries the format's version
// and, after the tab, the entry of the build the path belongs to. The entry is repeated literally
// in the first test, so the two have to stay the same.
const std::string head =
    "# murvelin-stapel 1\t8, Byte, Sun Jan  3 02:00:00 2027\n";

TEST(stack_path, read_back_as_written)
{
    // The fields are name, file, from, frame and how; a row in the text has them as name, frame,
    // from, file, how. The interrupt step has no name, and a frame of 0 is a valid figure.
    std::vector<kept_step> steps = {
        {"main", "", "ci", 8, step_how::call},
        {"odd\tname\\", "a.c", "su", 16, step_how::tail},
        {"", "", "-", 36, step_how::interrupt},
        {"SysTick_Handler", "", "code", 0, step_how::call},
    };
    std::string text =
        path_listing_text(steps, "8, Byte, Sun Jan  3 02:00:00 2027");
    EXPECT_EQ(text,
              head +
                  "main\t8\tci\t\tcall\nodd\\tname\\\\\t16\tsu\ta.c\ttail\n"
                  "\t36\t-\t\tinterrupt\nSysTick_Handler\t0\tcode\t\tcall\n");
    std::vector<kept_step> back;
    std::string entry;
    std::string why;
    ASSERT_TRUE(read_path_listing(text, back, entry, why)) << why;
    EXPECT_EQ(entry, "8, Byte, Sun Jan  3 02:00:00 2027");
    // Stops the test on a wrong count, since the loop below indexes back by the size of steps.
    ASSERT_EQ(back.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(back[i].name, steps[i].name);
        EXPECT_EQ(back[i].file, steps[i].file);
        EXPECT_EQ(back[i].from, steps[i].from);
        EXPECT_EQ(back[i].frame, steps[i].frame);
        EXPECT_EQ(back[i].how, steps[i].how);
    }
    // Of the build named alone.
    EXPECT_TRUE(path_of(text, entry));
    EXPECT_FALSE(path_of(text, "9, Byte, Sun Jan  3 02:00:00 2027"));
}

TEST(stack_path, what_is_no_path_is_refused)
{
    struct {
        std::string text, why;
    } cases[] = {
        {"", "kein Stapelpfad"},
        {"# murvelin-symbole 2\t8, Byte, x\n", "kein Stapelpfad"},
        {"# murvelin-stapel 1\t8, Byte", "kein Stapelpfad"},
        {"# murvelin-stapel 2\tx\n", "Stapelpfad einer anderen Version"},
        {"# murvelin-stapel 1\ta\tb\n", "kein Stapelpfad"},
        {head + "main\t8\tci\t\tcall", "Zeile 2 ohne Ende"},
        {head + "main\t8\tci\tcall\n",
         "Zeile 2 ist keine Zeile eines Stapelpfads"},
        {head + "main\t8\tci\t\tcall\nmain\tacht\tci\t\tcall\n",
         "Zeile 3 ist keine Zeile eines Stapelpfads"},
        {head + "main\t8\tci\t\tjump\n",
         "Zeile 2 ist keine Zeile eines Stapelpfads"},
        {head + "main\t36\t-\t\tinterrupt\n",
         "Zeile 2 ist keine Zeile eines Stapelpfads"},
        {head + "\t8\tci\t\tcall\n",
         "Zeile 2 ist keine Zeile eines Stapelpfads"},
        {head + "ma\\in\t8\tci\t\tcall\n",
         "Zeile 2 ist keine Zeile eines Stapelpfads"},
        {head + "main\t99999999999999999999\tci\t\tcall\n",
         "Zeile 2 ist keine Zeile eines Stapelpfads"},
    };
    for (const auto &c : cases) {
        std::vector<kept_step> steps;
        std::string entry;
        std::string why;
        EXPECT_FALSE(read_path_listing(c.text, steps, entry, why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
}

} // namespace
