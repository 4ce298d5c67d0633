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

} // namespace
