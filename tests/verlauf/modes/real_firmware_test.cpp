// A real firmware's build (tests/data/freertos, made by make_fw.sh): the
// FreeRTOS kernel in an archive, an application in two folders, newlib,
// linked as a Makefile with a build folder links it. What the fixtures
// shaped like the code do not have: the kernel's context switch written
// in assembly inside naked functions, and weak functions.
#include "verlauf_fixture.h"

namespace {

class real_firmware : public verlauf {
  protected:
    void SetUp() override
    {
        verlauf::SetUp();
        fs::path data =
            fs::path(env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT)) /
            "freertos";
        for (const auto &e : fs::recursive_directory_iterator(data / "out"))
            if (e.is_regular_file())
                put(fs::relative(e.path(), data).generic_string(),
                    slurp(e.path()));
    }
};

// PendSV_Handler is naked: GCC's call graph gives it no frame and no
// call, its code pushes r3 and lr (8 bytes) and calls vTaskSwitchContext
// (8 bytes in the call graph). vPortSetupTimerInterrupt is weak, named by
// its file in the call graph as a static would be; xPortStartScheduler
// calls it, so it is no entry point. Reset_Handler's path counted by hand
// from the .ci files: 8 + 16 + 32 + 16 + 40 + 24 + 40 + 40 + 0.
TEST_F(real_firmware, the_stack_counts_what_only_the_code_shows)
{
    run_result j =
        run({"--stapel", "out/fw.elf", "--aufrufe", "out", "--json"});
    EXPECT_EQ(j.status, 0) << j.err;
    for (const char *member :
         {"{\"name\": \"PendSV_Handler\", \"bytes\": 16, \"certain\": true, "
          "\"path\": [{\"name\": \"PendSV_Handler\", \"file\": \"\", "
          "\"frame\": 8, \"frame_from\": \"code\"}, {\"name\": "
          "\"vTaskSwitchContext\", \"file\": \"\", \"frame\": 8, "
          "\"frame_from\": \"ci\"}]",
          "{\"name\": \"Reset_Handler\", \"bytes\": 216, \"certain\": true"})
        EXPECT_NE(j.out.find(member), std::string::npos) << member << j.out;
    EXPECT_EQ(j.out.find("{\"name\": \"vPortSetupTimerInterrupt\", \"bytes\""),
              std::string::npos)
        << j.out;
}

// ld ran in the project's folder and wrote its map below out/, as a
// Makefile with a build folder does: the map names "out/app/main.o", which
// is out/app/main.o from here, not out/out/app/main.o.
TEST_F(real_firmware, paths_are_taken_from_where_ld_ran)
{
    run_result r = run({"--anteile", "out/fw.elf", "--linkerkarte",
                        "out/fw.map", "--ebene", "komponente"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, eol("Anteile von out/fw.elf (Linkerkarte out/fw.map)\n\n"
                         "Komponente          Flash        RAM  Anteil\n"
                         "libfreertos.a        5455      16701   54,8 %\n"
                         "libc_nano.a          3708        112   37,3 %\n"
                         "out/app               276          8    2,8 %\n"
                         "out/board             174          0    1,7 %\n"
                         "out/app/sensor        172         40    1,7 %\n"
                         "out/app/report        116          4    1,2 %\n"
                         "libnosys.a             28          4    0,3 %\n"
                         "[Fuellung]             19       2051    0,2 %\n"
                         "zusammen             9948      18920  100,0 %\n"));
}

} // namespace
