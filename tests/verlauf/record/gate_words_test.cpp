// The gate in English, run as a user runs it: what it says of a HEX file,
// an ELF file and a linker map that do not fit, of a log it cannot write,
// of a reserve that does not fit its region; and the logs and the symbol
// listing it writes the same in either language.
#include "verlauf_fixture.h"

#include <sys/stat.h>

namespace {

class gate_words : public verlauf {
  protected:
    void SetUp() override
    {
        verlauf::SetUp();
        english.language = "en";
    }

    launch english;

    bool has_toml()
    {
        put("probe.toml", "");
        bool has = run({"--ziele", "probe.toml"}).err.find("nicht enthalten") ==
                   std::string::npos;
        fs::remove(dir / "probe.toml");
        return has;
    }

    // Each line of a log or a listing with its date left out: what is the
    // same whenever it was written.
    std::string undated(const std::string &name)
    {
        static const std::regex date(
            "Byte, (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [^\n\t]*");
        return std::regex_replace(get(name), date, "Byte, DATE");
    }
};

const std::string me = "murvelin-verlauf: ";

TEST_F(gate_words, what_does_not_fit_is_said_in_english)
{
    put_fixture("avr.elf", "elf/avr_memory.elf");
    put_fixture("text.hex", "elf/map/avr_text.hex");
    put_fixture("stray.elf", "elf/map/stray.elf");
    put_fixture("stray.hex", "elf/map/stray.hex");
    put_fixture("stray.map", "elf/map/stray.map");
    std::string hex = get("text.hex");
    put("part.hex", hex.substr(0, hex.rfind(":00000001FF")) +
                        hex_record_text(0, 0x12A, {0xFF, 0xFF}, 0, "\n") +
                        ":00000001FF\n");
    put("empty.hex", " ");
    put("cut.hex", ":10000000\n:1");
    put_folder("folder.log");
    ASSERT_EQ(mkfifo((dir / "pipe.elf").c_str(), 0600), 0);
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string err;
        int status;
    } cases[] = {
        {"the initial values of .data left out",
         {"--hex", "text.hex", "--elf", "avr.elf", "fw.log"},
         "HEX file text.hex: the initial values of .data are missing (used "
         "in RAM, loaded from flash); a device programmed with it starts "
         "with wrong values\n",
         2},
        {"part of them, with other bytes",
         {"--hex", "part.hex", "--elf", "avr.elf", "fw.log"},
         "HEX file part.hex and ELF file avr.elf are not of the same build "
         "(.data is not wholly in the HEX file)\n",
         2},
        {"a section in no region of the map",
         {"--hex", "stray.hex", "--elf", "stray.elf", "--linkerkarte",
          "stray.map", "fw.log"},
         "ELF file stray.elf: .backup at 0x40024000 (32 bytes) lies in no "
         "memory region of linker map stray.map and counts in no region\n",
         0},
        {"no ELF file",
         {"--hex", "text.hex", "--elf", "none.elf", "fw.log"},
         "ELF file none.elf: No such file or directory\n",
         2},
        {"a pipe for the ELF file",
         {"--hex", "text.hex", "--elf", "pipe.elf", "fw.log"},
         "ELF file pipe.elf: not a regular file\n",
         2},
        {"no map",
         {"--hex", "stray.hex", "--elf", "stray.elf", "--linkerkarte",
          "none.map", "fw.log"},
         "map file none.map: No such file or directory\n",
         2},
        {"no record",
         {"--hex", "empty.hex", "fw.log"},
         "HEX file empty.hex: no record\n",
         2},
        {"a record cut short",
         {"--hex", "cut.hex", "fw.log"},
         "HEX file cut.hex: record 2 has no length field, not an Intel HEX "
         "file?\n",
         2},
        {"a folder for the log",
         {"--hex", "stray.hex", "folder.log"},
         "log file folder.log: Is a directory\n",
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        run_result r = run(c.args, english);
        if (c.status != 0) { // a build recorded shows its history
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(r.err, eol(me + c.err));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(fs::exists(dir / "fw.log"), c.status == 0);
        fs::remove(dir / "fw.log");
    }
}

// The gate of one build in either language: the same logs and the same
// listing, but for the clock's date.
TEST_F(gate_words, the_logs_are_the_same_in_either_language)
{
    put_fixture("fw.elf", "elf/cm4/fw_v1.elf");
    put_fixture("fw.hex", "elf/cm4/fw_v1.hex");
    put_fixture("fw.map", "elf/cm4/fw_v1.map");
    const std::vector<std::string> args{
        "--hex",         "fw.hex", "--elf",         "fw.elf",
        "--linkerkarte", "fw.map", "fw.groesse.log"};
    std::map<std::string, std::string> written[2];
    const char *languages[] = {"de", "en"};
    for (int i = 0; i < 2; ++i) {
        launch how;
        how.language = languages[i];
        run_result r = run(args, how);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        for (const std::string &f : files())
            if (f.find(".groesse.log") != std::string::npos ||
                f.find(".tsv") != std::string::npos) {
                written[i][f] = undated(f);
                fs::remove(dir / f);
            }
    }
    EXPECT_EQ(written[0].size(), 7u); // fw, its RAM, 3 regions, 2 listings
    EXPECT_EQ(written[0], written[1]);
    // The log is murvelin's bytes on every system.
    EXPECT_EQ(written[0]["fw.groesse.log"], "1292, Byte, DATE\n");
}

// A region's use and reserve judged together, the share with the point.
TEST_F(gate_words, the_reserve_is_judged_in_english)
{
    if (!has_toml())
        GTEST_SKIP() << "built without toml++";
    put_fixture("fw.elf", "elf/cm4/fw_v1.elf");
    put_fixture("fw.hex", "elf/cm4/fw_v1.hex");
    put_fixture("fw.map", "elf/cm4/fw_v1.map");
    const std::string target = "[ziel.fw]\nhex = \"fw.hex\"\n"
                               "elf = \"fw.elf\"\nlinkerkarte = \"fw.map\"\n"
                               "[ziel.fw.bereich.RAM]\n";
    const struct {
        const char *max;
        std::string err;
        int status;
    } cases[] = {
        {"4K",
         "error: fw.RAM: last size 1332 bytes and 3076 reserved exceed the "
         "maximum 4096 by 312 bytes\n",
         1},
        {"4500",
         "warning: fw.RAM: last size 1332 bytes and 3076 reserved take up "
         "98.0 % of the maximum 4500\n",
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.max);
        put("f.toml", target + "max = \"" + c.max + "\"\n");
        run_result r = run({"--ziele", "f.toml", "--pruefen"}, english);
        EXPECT_EQ(r.err, eol(me + c.err));
        EXPECT_EQ(r.status, c.status);
    }
}

} // namespace
