// murvelin-verlauf --elf: flash, static RAM and the reservation of a real
// AVR build, in text and JSON (read by Python's parser), its sections
// against binutils' readelf, a Cortex-M build's regions as ld counts them,
// and what is no ELF file.
#include "../../elf/crafted_elf.h"
#include "verlauf_fixture.h"

namespace {

class elf_mode : public verlauf {
  protected:
    std::string fixture()
    {
        return (fs::path(env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT)) /
                "elf" / "avr_memory.elf")
            .string();
    }
    // The Cortex-M4 build of tests/data/elf/cm4_one (made by make_fw.sh)
    // put into the folder: fw.elf, fw.hex, fw.map and bare.map.
    void put_cm4_one()
    {
        fs::path d = fs::path(env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT)) /
                     "elf" / "cm4_one";
        for (const char *n : {"fw.elf", "fw.hex", "fw.map", "bare.map"})
            put(n, slurp(d / n));
    }
};

TEST_F(elf_mode, an_avr_build_as_avr_size_counts_it)
{
    put("fw.elf", slurp(fixture()));
    run_result r = run({"--elf", "fw.elf"});
    EXPECT_EQ(r.out,
              eol("ELF-Datei fw.elf: ELF32, little endian, Maschine 83\n\n"
                  "Abschnitt   Adresse     geladen ab       Bytes  Art\n"
                  ".data       0x00800100  0x0000012A          80  flash+ram\n"
                  ".text       0x00000000  0x00000000         298  flash\n"
                  ".bss        0x00800150  0x00800150         301  ram\n"
                  ".noinit     0x0080027D  0x0080027D           1  ram\n"
                  ".eeprom     0x00810000  0x00810000          17  other\n\n"
                  "Bereich   belegt  reserviert     Maximum    Anteil  Status\n"
                  "flash        378           0           -         -  ok\n"
                  "eeprom        17           0           -         -  ok\n\n"
                  "Flash: 378 Bytes\n"
                  "RAM (statisch, ohne Stack und Heap): 382 Bytes\n"
                  "Fuer Stack und Heap reserviert: 0 Bytes\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // A budget of the preset's flash: over it, status 1.
    r = run({"--elf", "fw.elf", "--bereich", "flash:256", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(helper("python3 -c \"import json,sys; d = json.load(sys.stdin); "
                     "print(d['class'], d['endian'], d['machine'], d['flash'], "
                     "d['ram'], d['reserved'], [(s['name'], s['kind']) for s "
                     "in d['sections']][0], d['regions'][0]['status'])\" "
                     "<<'EOF'\n" +
                     r.out + "EOF\n"),
              "ELF32 little 83 378 382 0 ('.data', 'flash+ram') over_max\n");
}

// The report in English: its headings, the totals' lines and the shares
// with a decimal point; the rows' names and kinds as in German.
TEST_F(elf_mode, the_report_in_english)
{
    put("avr.elf", slurp(fixture()));
    put_cm4_one();
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--elf", "avr.elf"},
         "ELF file avr.elf: ELF32, little endian, machine 83\n\n"
         "Section     Address     Loaded at        Bytes  Kind\n"
         ".data       0x00800100  0x0000012A          80  flash+ram\n"
         ".text       0x00000000  0x00000000         298  flash\n"
         ".bss        0x00800150  0x00800150         301  ram\n"
         ".noinit     0x0080027D  0x0080027D           1  ram\n"
         ".eeprom     0x00810000  0x00810000          17  other\n\n"
         "Region     Used    Reserved     Maximum     Share  Status\n"
         "flash       378           0           -         -  ok\n"
         "eeprom       17           0           -         -  ok\n\n"
         "Flash: 378 bytes\n"
         "RAM (static, without stack and heap): 382 bytes\n"
         "Reserved for stack and heap: 0 bytes\n"},
        {{"--elf", "fw.elf", "--linkerkarte", "fw.map"},
         "ELF file fw.elf: ELF32, little endian, machine 40\n\n"
         "Section      Address     Loaded at        Bytes  Kind\n"
         ".isr_vector  0x08000000  0x08000000           8  flash\n"
         ".text        0x08000008  0x08000008         240  flash\n"
         ".rodata      0x080000F8  0x080000F8       57356  flash\n"
         ".init_array  0x0800E108  0x0800E108           8  flash\n"
         ".data        0x20000000  0x0800E110          12  flash+ram\n"
         ".bss         0x2000000C  0x2000000C       12292  ram\n\n"
         "Region     Used    Reserved     Maximum     Share  Status\n"
         "FLASH     57624           0       65536    87.9 %  ok\n"
         "RAM       12304           0       20480    60.1 %  ok\n\n"
         "Flash: 57624 bytes\n"
         "RAM (static, without stack and heap): 12304 bytes\n"
         "Reserved for stack and heap: 0 bytes\n"},
    };
    launch how;
    how.language = "en";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[1]);
        run_result r = run(c.args, how);
        EXPECT_EQ(r.out, eol(c.out));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // JSON is the same in either language, a region over its budget too.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--elf", "avr.elf", "--json"},
          {"--elf", "avr.elf", "--bereich", "flash:256", "--json"},
          {"--elf", "fw.elf", "--linkerkarte", "fw.map", "--json"}}) {
        SCOPED_TRACE(args[1] + " " + args[2]);
        run_result de = run(args), en = run(args, how);
        EXPECT_NE(de.out.find("\"sections\""), std::string::npos);
        EXPECT_EQ(en.out, de.out);
        EXPECT_EQ(en.status, de.status);
    }
}

// The linker's map gives the regions and their budgets: as avr-size -C
// counts them (text 378 of 32768, data 382 of 2048, eeprom 17 of 1024),
// the regions that hold nothing left out.
TEST_F(elf_mode, the_linkers_regions_from_its_map)
{
    put("fw.elf", slurp(fixture()));
    put("fw.map", slurp(fs::path(fixture()).replace_extension(".map")));
    run_result r = run({"--elf", "fw.elf", "--linkerkarte", "fw.map"});
    EXPECT_NE(
        r.out.find(
            eol("Bereich   belegt  reserviert     Maximum    Anteil  Status\n"
                "text         378           0       32768     1,2 %  ok\n"
                "data         382           0        2048    18,7 %  ok\n"
                "eeprom        17           0        1024     1,7 %  ok\n\n")),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0);
    // A map that is none, and a region over its length (.bss begins in it
    // and counts whole; .noinit begins beyond it).
    put("no.map", "Archive member included\n");
    r = run({"--elf", "fw.elf", "--linkerkarte", "no.map"});
    EXPECT_EQ(r.err,
              eol("murvelin-verlauf: Map-Datei no.map: keine Tabelle "
                  "\"Memory Configuration\" (eine Map-Datei von ld?)\n"));
    EXPECT_EQ(r.status, 2);
    put("small.map", "Memory Configuration\n\nName Origin Length "
                     "Attributes\ndata 0x00800100 0x00000100 rw !x\n\n");
    r = run({"--elf", "fw.elf", "--linkerkarte", "small.map", "--json"});
    EXPECT_NE(r.out.find("{\"name\": \"data\", \"start\": 8388864, \"end\": "
                         "8389119, \"used\": 381, \"reserved\": 0, \"max\": "
                         "256, \"status\": \"over_max\"}"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
}

// .data and .bss in one segment, as most Cortex-M builds link: .bss has no
// bytes in the image and counts in RAM alone. ld's --print-memory-usage
// (fw.usage.txt) says FLASH 57628 bytes, 4 of them the alignment before
// .init_array, and RAM 12304; the constructors' table is flash.
TEST_F(elf_mode, one_segment_for_data_and_bss_as_ld_counts_it)
{
    put_cm4_one();
    run_result r = run({"--elf", "fw.elf", "--linkerkarte", "fw.map"});
    EXPECT_EQ(r.out,
              eol("ELF-Datei fw.elf: ELF32, little endian, Maschine 40\n\n"
                  "Abschnitt    Adresse     geladen ab       Bytes  Art\n"
                  ".isr_vector  0x08000000  0x08000000           8  flash\n"
                  ".text        0x08000008  0x08000008         240  flash\n"
                  ".rodata      0x080000F8  0x080000F8       57356  flash\n"
                  ".init_array  0x0800E108  0x0800E108           8  flash\n"
                  ".data        0x20000000  0x0800E110          12  flash+ram\n"
                  ".bss         0x2000000C  0x2000000C       12292  ram\n\n"
                  "Bereich   belegt  reserviert     Maximum    Anteil  Status\n"
                  "FLASH      57624           0       65536    87,9 %  ok\n"
                  "RAM        12304           0       20480    60,1 %  ok\n\n"
                  "Flash: 57624 Bytes\n"
                  "RAM (statisch, ohne Stack und Heap): 12304 Bytes\n"
                  "Fuer Stack und Heap reserviert: 0 Bytes\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Without the map, and with regions written without attributes: the
    // same flash and RAM.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--elf", "fw.elf", "--json"},
          {"--elf", "fw.elf", "--linkerkarte", "bare.map", "--json"}}) {
        r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("\"flash\": 57624, \"ram\": 12304, "
                             "\"reserved\": 0,"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("{\"name\": \".bss\", \"address\": 536870924, "
                             "\"load_address\": 536870924,"),
                  std::string::npos)
            << r.out;
    }
    // The gate passes where ld says it fits, and judges the RAM of the
    // regions without attributes.
    r = run({"--hex", "fw.hex", "--elf", "fw.elf", "--linkerkarte", "fw.map",
             "fw.log"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    expect_one_entry_each({{"fw.log", "57624"},
                           {"fw.FLASH.log", "57624"},
                           {"fw.RAM.log", "12304"},
                           {"fw.ram_statisch.log", "12304"}});
    r = run({"--hex", "fw.hex", "--elf", "fw.elf", "--linkerkarte", "bare.map",
             "--ram-max", "12K", "bare.log"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: Fehler: bare.ram_statisch: letzter "
                         "Stand 12304 Bytes ueberschreitet das Maximum 12288 "
                         "um 16 Bytes\n"));
    EXPECT_EQ(r.status, 1);
}

// binutils' readelf as the oracle: the allocated sections, their addresses
// and sizes, of the AVR build and of this program's own ELF64 file.
TEST_F(elf_mode, sections_as_readelf_reads_them)
{
    if (launched())
        GTEST_SKIP() << "readelf reads the Linux build";
    if (helper("readelf --version >/dev/null 2>&1 && echo yes") != "yes\n")
        GTEST_SKIP() << "readelf is not installed";
    for (const std::string &file : {fixture(), program}) {
        SCOPED_TRACE(file);
        run_result r = run({"--elf", file, "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        put("got.json", r.out);
        std::string ours =
            helper("python3 -c \"import json; d = json.load(open('got.json')); "
                   "print('\\n'.join('%s %x %x' % (s['name'], s['address'], "
                   "s['size']) for s in d['sections']))\"");
        std::string theirs = helper(
            "readelf -S -W '" + file +
            "' | python3 -c \"import re,sys\n"
            "for l in sys.stdin:\n"
            "    m = re.match(r'\\s*\\[\\s*\\d+\\]\\s+(\\S+)\\s+\\S+\\s+"
            "([0-9a-f]+)\\s+[0-9a-f]+\\s+([0-9a-f]+)\\s+\\S+\\s+(\\S*A\\S*)', "
            "l)\n"
            "    if m and int(m.group(3), 16):\n"
            "        print('%s %x %x' % (m.group(1), int(m.group(2), 16), "
            "int(m.group(3), 16)))\"");
        EXPECT_FALSE(ours.empty());
        EXPECT_EQ(ours, theirs);
    }
}

TEST_F(elf_mode, what_is_no_elf_file_ends_with_status_2)
{
    put("a.hex", hex_of(16));
    std::string cut = slurp(fixture()).substr(0, 600);
    put("cut.elf", cut);
    // Two sections of 2^63 bytes each: 2^64 bytes of RAM, which no sum
    // holds.
    crafted_section half;
    half.type = 8; // NOBITS
    half.flags = 3;
    half.size = std::uint64_t{1} << 63;
    crafted_section upper = half;
    upper.address = half.size;
    put("wrap.elf", crafted_elf(true, {half, upper}, {{0, 0, 0, 0}}));
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--elf", "a.hex"}, "ELF-Datei a.hex: keine ELF-Datei\n"},
        {{"--elf", "cut.elf"},
         "ELF-Datei cut.elf: Abschnittstabelle hinter dem Dateiende\n"},
        {{"--elf", "wrap.elf"},
         "ELF-Datei wrap.elf: Abschnitte zusammen groesser als der "
         "Adressraum\n"},
        {{"--elf", "nix.elf"},
         "ELF-Datei nix.elf: Datei oder Verzeichnis nicht vorhanden\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.err);
        run_result r = run(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol("murvelin-verlauf: " + c.err));
        EXPECT_EQ(r.status, 2);
    }
}

// The readers' reasons in an English run: what is wrong with the file in
// English, the status as in German.
TEST_F(elf_mode, what_is_no_elf_file_is_told_in_english)
{
    put("a.hex", hex_of(16));
    put("cut.elf", slurp(fixture()).substr(0, 600));
    put("fw.elf", slurp(fixture()));
    put("no.map", "Archive member included\n");
    const struct {
        std::vector<std::string> args;
        std::string ends;
    } cases[] = {
        {{"--elf", "a.hex"}, ": not an ELF file\n"},
        {{"--elf", "cut.elf"},
         ": section header table past the end of the file\n"},
        {{"--elf", "fw.elf", "--linkerkarte", "no.map"},
         ": no \"Memory Configuration\" table (is it a map file from "
         "ld?)\n"},
    };
    launch how;
    how.language = "en";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ends);
        run_result r = run(c.args, how);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("murvelin-verlauf: ", 0), 0u) << r.err;
        std::string ends = eol(c.ends);
        ASSERT_GE(r.err.size(), ends.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - ends.size()), ends);
        EXPECT_EQ(r.status, 2);
    }
    // What programs read is the same in either language: the sections'
    // kinds and the regions' names are data.
    run_result de = run({"--elf", "fw.elf", "--json"});
    run_result en = run({"--elf", "fw.elf", "--json"}, how);
    EXPECT_EQ(de.status, 0);
    EXPECT_EQ(en.out, de.out);
    EXPECT_EQ(en.status, de.status);
}

} // namespace
