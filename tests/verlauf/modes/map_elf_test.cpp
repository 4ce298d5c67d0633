// The linker's map beside its ELF file, in --elf, the gate and the target
// file's check: a map of another build refused by what it lists, one of
// the same link kept whatever its time stamp, a section outside every
// region named, a region of no length left out; and a HEX file that lacks
// the initial values of .data told as such.
#include "verlauf_fixture.h"

namespace {

class map_elf : public verlauf {
  protected:
    // The fixture tests/data/elf/FROM as NAME in the folder.
    void copy(const std::string &name, const std::string &from)
    {
        put_fixture(name, "elf/" + from);
    }

    bool has_toml()
    {
        put("probe.toml", "");
        bool has = run({"--ziele", "probe.toml"}).err.find("nicht enthalten") ==
                   std::string::npos;
        fs::remove(dir / "probe.toml");
        return has;
    }
};

std::string not_one_build(const std::string &elf, const std::string &map,
                          const std::string &why)
{
    return eol("murvelin-verlauf: ELF-Datei " + elf + " und Linkerkarte " +
               map + " stammen nicht aus demselben Build (" + why + ")\n");
}

TEST_F(map_elf, a_map_of_another_build_is_refused_in_every_mode)
{
    copy("fw_v2.elf", "cm4/fw_v2.elf");
    copy("fw_v2.hex", "cm4/fw_v2.hex");
    copy("fw_v1.elf", "cm4/fw_v1.elf");
    copy("fw_v1.map", "cm4/fw_v1.map");
    copy("fw_v1_be.map", "cm4/fw_v1_be.map");
    copy("avr_memory.elf", "avr_memory.elf");
    copy("avr2560.map", "map/avr2560.map");
    const std::string v2_text = ".text bei 0x08000008 mit 504 Bytes, laut "
                                "Linkerkarte bei 0x08000008 mit 432 Bytes";
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"another version",
         {"--elf", "fw_v2.elf", "--linkerkarte", "fw_v1.map"},
         not_one_build("fw_v2.elf", "fw_v1.map", v2_text)},
        {"another version, newer than its ELF file, in the gate",
         {"--hex", "fw_v2.hex", "--elf", "fw_v2.elf", "--linkerkarte",
          "fw_v1.map", "fw.log"},
         not_one_build("fw_v2.elf", "fw_v1.map", v2_text)},
        // The ATmega2560's data region begins at 0x800200: the build for
        // the ATmega328P would lose its .data and .bss from the table.
        {"another part",
         {"--elf", "avr_memory.elf", "--linkerkarte", "avr2560.map"},
         not_one_build("avr_memory.elf", "avr2560.map",
                       ".data bei 0x00800100 mit 80 Bytes, laut Linkerkarte "
                       "bei 0x00800200 mit 80 Bytes")},
        // Every address and size alike: only the format tells.
        {"the other byte order",
         {"--elf", "fw_v1.elf", "--linkerkarte", "fw_v1_be.map", "--json"},
         not_one_build("fw_v1.elf", "fw_v1_be.map",
                       "die Linkerkarte nennt elf32-bigarm, die ELF-Datei "
                       "ist ELF32, little endian")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::last_write_time(dir / "fw_v1.map",
                            fs::file_time_type::clock::now());
        run_result r = run(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 2);
        EXPECT_FALSE(fs::exists(dir / "fw.log"));
    }
    if (!has_toml())
        GTEST_SKIP() << "built without toml++";
    put("murvelin.toml", "[ziel.fw]\nelf = \"fw_v2.elf\"\n"
                         "linkerkarte = \"fw_v1.map\"\n");
    run_result r = run({"--ziele", "murvelin.toml", "--pruefen"});
    EXPECT_EQ(r.err, not_one_build("fw_v2.elf", "fw_v1.map", v2_text));
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(fs::exists(dir / "fw_v2.groesse.log"));
}

// A step after the link (a CRC put in, a strip in place) or artifacts
// restored in another order leave the map older than its ELF file: still
// that link's.
TEST_F(map_elf, a_map_of_the_same_link_passes_whatever_its_date)
{
    copy("fw.elf", "cm4/fw_v1_stripped.elf");
    copy("fw.hex", "cm4/fw_v1.hex");
    copy("fw.map", "cm4/fw_v1.map");
    fs::last_write_time(dir / "fw.map", fs::last_write_time(dir / "fw.elf") -
                                            std::chrono::hours(24));
    run_result r = run({"--elf", "fw.elf", "--linkerkarte", "fw.map"});
    EXPECT_NE(r.out.find(eol("\nFlash: 1292 Bytes\n")), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = run({"--hex", "fw.hex", "--elf", "fw.elf", "--linkerkarte", "fw.map",
             "fw.log"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(log_lines(get("fw.log")).size(), 1u);
    EXPECT_EQ(log_lines(get("fw.CCMRAM.log")).size(), 1u);
    if (!has_toml())
        GTEST_SKIP() << "built without toml++";
    put("murvelin.toml", "[ziel.fw]\nelf = \"fw.elf\"\n"
                         "linkerkarte = \"fw.map\"\n");
    r = run({"--ziele", "murvelin.toml", "--pruefen"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// A map is read as far as what is asked of it: one past 256 MiB (the rest
// a hole of zeros, which no read reaches) is no longer refused for its
// size, in --elf and in the gate.
TEST_F(map_elf, a_large_map_is_read_as_far_as_needed)
{
    copy("fw.elf", "cm4/fw_v1.elf");
    copy("fw.hex", "cm4/fw_v1.hex");
    copy("fw.map", "cm4/fw_v1.map");
    run_result small = run({"--elf", "fw.elf", "--linkerkarte", "fw.map"});
    fs::resize_file(dir / "fw.map", std::uintmax_t{300} << 20);
    run_result r = run({"--elf", "fw.elf", "--linkerkarte", "fw.map"});
    EXPECT_EQ(r.out, small.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = run({"--hex", "fw.hex", "--elf", "fw.elf", "--linkerkarte", "fw.map",
             "fw.log"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(log_lines(get("fw.CCMRAM.log")).size(), 1u);
}

// ld keeps a region of LENGTH = 0 in its table and puts a section with an
// address of its own in none: the region is left out (it can hold nothing,
// so it has no budget to judge nor a figure to record), the section named
// once per run, in --elf and in the gate (which reads the map twice).
TEST_F(map_elf, a_section_in_no_region_is_named_once)
{
    copy("fw.elf", "map/stray.elf");
    copy("fw.hex", "map/stray.hex");
    copy("fw.map", "map/stray.map");
    const std::string named =
        eol("murvelin-verlauf: ELF-Datei fw.elf: .backup bei 0x40024000 (32 "
            "Bytes) liegt in keiner Region der Linkerkarte fw.map und zaehlt "
            "in keinem Bereich\n");
    run_result r = run({"--elf", "fw.elf", "--linkerkarte", "fw.map"});
    EXPECT_EQ(r.err, named);
    EXPECT_EQ(r.status, 0);
    // RAM as ld's --print-memory-usage counts it: .data and .bss, 68 bytes.
    EXPECT_NE(r.out.find(eol("\nRAM           68           0        4096   "
                             "  1,7 %  ok\n")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("SRAM2"), std::string::npos) << r.out;
    r = run({"--hex", "fw.hex", "--elf", "fw.elf", "--linkerkarte", "fw.map",
             "fw.log"});
    EXPECT_EQ(r.err, named);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(dir / "fw.RAM.log"));
    EXPECT_FALSE(fs::exists(dir / "fw.SRAM2.log"));
}

// objcopy -j .text leaves out the initial values of .data: the HEX file
// is refused as before (nothing recorded), for what it lacks.
TEST_F(map_elf, a_hex_file_without_the_initial_values_of_data)
{
    copy("fw.elf", "avr_memory.elf");
    copy("fw.hex", "map/avr_text.hex");
    run_result r = run({"--hex", "fw.hex", "--elf", "fw.elf", "fw.log"});
    EXPECT_EQ(r.err,
              eol("murvelin-verlauf: HEX-Datei fw.hex: die Anfangswerte von "
                  ".data fehlen (im RAM benutzt, aus dem Flash geladen); ein "
                  "damit programmiertes Geraet startet mit falschen Werten\n"));
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(fs::exists(dir / "fw.log"));
    // Part of them there, with other bytes: of another build.
    std::string hex = get("fw.hex");
    put("part.hex", hex.substr(0, hex.rfind(":00000001FF")) +
                        hex_record_text(0, 0x12A, {0xFF, 0xFF}, 0, "\n") +
                        ":00000001FF\n");
    r = run({"--hex", "part.hex", "--elf", "fw.elf", "fw.log"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: HEX-Datei part.hex und ELF-Datei "
                         "fw.elf stammen nicht aus demselben Build (.data "
                         "liegt nicht ganz in der HEX-Datei)\n"));
    EXPECT_EQ(r.status, 2);
}

} // namespace
