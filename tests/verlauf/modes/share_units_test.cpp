// The default components taken from the compile units: the firmware of
// tests/data/shares/units, whose objects lie in one folder and whose
// sources in three, split by its sources' top folders (relative to where
// the project lies), a rule still first, and a build whose units name
// sources outside the project left to its objects' folders; the LTO
// build of tests/data/shares (make_lto.sh), its partitions' functions and
// variables by the sources that declared them, the rest named as LTO's.
#include "verlauf_fixture.h"

namespace {

class share_units : public verlauf {
  protected:
    void place(const std::string &folder)
    {
        fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
        for (const char *f : {"units.elf", "units.map"})
            put(folder + f, slurp(data / "shares" / "units" / f));
    }
};

} // namespace

TEST_F(share_units, objects_take_their_sources_top_folders)
{
    place("");
    place("fw/");
    run_result r = run({"--anteile", "units.elf", "--linkerkarte", "units.map",
                        "--ebene", "objekt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, eol("Anteile von units.elf (Linkerkarte units.map)\n\n"
                         "Komponente      Flash        RAM  Anteil\n"
                         "ui                 83         64   44,1 %\n"
                         ".                  54          4   28,7 %\n"
                         "net                48         68   25,5 %\n"
                         "[Fuellung]          3          0    1,6 %\n"
                         "zusammen          188        136  100,0 %\n\n"
                         "Archiv oder Ordner      Flash        RAM  Anteil\n"
                         "obj                        83         64   44,1 %\n"
                         "obj                        54          4   28,7 %\n"
                         "obj                        48         68   25,5 %\n\n"
                         "Objekt          Flash        RAM  Anteil\n"
                         "obj/menu.o         83         64   44,1 %\n"
                         "obj/main.o         54          4   28,7 %\n"
                         "obj/tcp.o          48         68   25,5 %\n"));
    // From the folder above, the sources lie in fw/: one component.
    r = run({"--anteile", "fw/units.elf", "--linkerkarte", "fw/units.map",
             "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("{\"name\": \"fw\", \"level\": \"komponente\""),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("\"name\": \"net\""), std::string::npos) << r.out;
}

TEST_F(share_units, a_rule_comes_before_the_unit)
{
    place("");
    put("m.toml", "[komponenten]\nnetz = \"obj/tcp.o\"\n"
                  "[ziel.fw]\nelf = \"units.elf\"\n"
                  "linkerkarte = \"units.map\"\n");
    run_result r = run({"--ziele", "m.toml", "--anteile", "units.elf",
                        "--linkerkarte", "units.map", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char *name : {"\"netz\"", "\"ui\"", "\".\""})
        EXPECT_NE(r.out.find(std::string("{\"name\": ") + name),
                  std::string::npos)
            << name << r.out;
    EXPECT_EQ(r.out.find("\"net\""), std::string::npos) << r.out;
}

TEST_F(share_units, units_outside_the_project_leave_the_objects_folders)
{
    // The units of tests/data/shares/fw.elf name the folder it was built
    // in, which is none of this project's.
    fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
    for (const char *f : {"fw.elf", "fw.map"})
        put(std::string("build/") + f, slurp(data / "shares" / f));
    run_result r = run({"--anteile", "build/fw.elf", "--linkerkarte",
                        "build/fw.map", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("{\"name\": \"build/obj/app\""), std::string::npos)
        << r.out;
}

TEST_F(share_units, an_lto_build_names_its_partitions_in_both_languages)
{
    fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
    for (const char *f : {"fw_lto.elf", "fw_lto.map"})
        put(f, slurp(data / "shares" / f));
    struct {
        const char *language, *out;
    } cases[] = {
        {"de", "Anteile von fw_lto.elf (Linkerkarte fw_lto.map)\n\n"
               "Komponente       Flash        RAM  Anteil\n"
               "libg_nano.a       4016        112   93,6 %\n"
               ".                  200        260    4,7 %\n"
               "app                  0         64    0,0 %\n"
               "drivers              0          8    0,0 %\n"
               "[Fuellung]          55          0    1,3 %\n"
               "[LTO]               21          0    0,5 %\n"
               "zusammen          4292        444  100,0 %\n"},
        {"en", "Shares of fw_lto.elf (linker map fw_lto.map)\n\n"
               "Component        Flash        RAM  Share\n"
               "libg_nano.a       4016        112   93.6 %\n"
               ".                  200        260    4.7 %\n"
               "app                  0         64    0.0 %\n"
               "drivers              0          8    0.0 %\n"
               "[fill]              55          0    1.3 %\n"
               "[LTO]               21          0    0.5 %\n"
               "total             4292        444  100.0 %\n"},
    };
    for (const auto &c : cases) {
        launch how;
        how.language = c.language;
        run_result r = run({"--anteile", "fw_lto.elf", "--linkerkarte",
                            "fw_lto.map", "--ebene", "komponente"},
                           how);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, eol(c.out));
    }
    run_result r = run(
        {"--anteile", "fw_lto.elf", "--linkerkarte", "fw_lto.map", "--json"});
    // Only the partition's strings (.rodata.Reset_Handler.str1.1) are
    // no function's or variable's.
    EXPECT_NE(r.out.find("\"lto\": {\"flash\": 21, \"ram\": 0}"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("{\"name\": \"_sbrk\", \"level\": \"symbol\", "
                         "\"flash\": 16, \"ram\": 0"),
              std::string::npos)
        << r.out;
}
