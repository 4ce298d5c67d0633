// Where ld ran, from the map's folder and the paths its inputs name.
#include "verlauf/record/shares_gate.h"

#include <gtest/gtest.h>

using namespace murvelin;

namespace {

std::vector<map_output> inputs_of(std::initializer_list<const char *> files)
{
    map_output o;
    o.name = ".text";
    for (const char *f : files)
        o.inputs.push_back({".text", f, 0, 4, false});
    o.inputs.push_back({"", "", 0, 2, true}); // fill names no file
    return {o};
}

} // namespace

TEST(ld_folder, from_the_map_and_its_inputs)
{
    struct {
        const char *map_folder;
        std::initializer_list<const char *> files;
        const char *ran_in;
    } cases[] = {
        // A Makefile with a build folder: ld ran above it.
        {"build",
         {"build/main.o", "build/drv/uart.o", "build/libx.a(a.o)"},
         ""},
        {"proj/out", {"out/app/main.o", "/usr/lib/libc.a(m.o)"}, "proj"},
        {"/home/fw/build", {"build/main.o"}, "/home/fw"},
        {"a/b/c", {"b/c/x.o", "b/c/y/z.o"}, "a"},
        // CMake: ld runs in the build folder, beside the map.
        {"build", {"CMakeFiles/fw.dir/main.c.obj", "libdrv.a(u.o)"}, "build"},
        {"build", {"build/main.o", "main2.o"}, "build"},
        {"", {"main.o"}, ""},
        // Nothing relative to go by: the map's folder.
        {"build", {"/abs/main.o"}, "build"},
        {"build", {"build"}, "build"},
        {"build", {"../build/main.o"}, "build"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ld_folder(c.map_folder, inputs_of(c.files)), c.ran_in)
            << c.map_folder << " " << *c.files.begin();
}
