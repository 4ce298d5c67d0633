// murvelin-verlauf --karte: the memory map of an image as a user runs it
// (exact text, JSON through a real parser, exit status), regions in the
// gate and in the target file, and two real builds against each other.
#include "hex_records.h"
#include "verlauf_fixture.h"

#include <algorithm>

#include <cstring>
#include <sys/stat.h>

namespace {

// Records ended by LF.
std::string rec(unsigned type, unsigned offset, std::vector<unsigned> data,
                int add = 0)
{
    // A nonzero add makes the checksum wrong: the faulty record at 0x40 below is built with add 1
    // and is reported as "Pruefsumme falsch". With the default 0 the record is accepted.
    return hex_record_text(type, offset, std::move(data), add, "\n");
}

// The fill byte is the same at each address, so two of these records that overlap agree in their
// contents. They are still reported as an overlap: what counts is that an address is written
// twice, not that the values differ. The equal fill also makes this helper unfit for tests of
// moved ranges, which use pseudo-random bytes instead.
std::string data(unsigned offset, unsigned n)
{
    return rec(0, offset, std::vector<unsigned>(n, 0x5A));
}

// Length 0, address 0, type 1. The checksum FF brings the sum of the record's bytes to 0x100,
// whose low byte is zero, as Intel HEX requires.
const std::string end_record = ":00000001FF\n";

// Adds nothing to the fixture; it gives these tests a suite name of their own, so that they can be
// filtered as karte.*.
class karte : public verlauf {};

// Checks the whole text at once, so a change to a column width, a blank line or the wording fails
// here. The later tests look for single passages and would let such a change through.
TEST_F(karte, maps_an_image_with_its_gap_and_start_address)
{
    // The type 4 record sets the upper 16 address bits to 0x0081, so the data record at offset 0
    // after it lands at 0x00810000. The two records before it touch at 0x10 and join into one
    // segment of 32 bytes. The gap runs from 0x20 to 0x0080FFFF, which is 0x810000 - 0x20 =
    // 8454112 bytes. The sum of the length fields is 16 + 16 + 2 + 4 + 4 = 42, of which 36 are
    // data.
    put("fw.hex", data(0, 16) + data(16, 16) + rec(4, 0, {0x00, 0x81}) +
                      data(0, 4) + rec(5, 0, {0, 0, 0, 0x68}) + end_record);
    run_result r = run({"--karte", "fw.hex"});
    EXPECT_EQ(r.out, eol("Speicherkarte von fw.hex\n"
                         "\n"
                         "Abschnitt   von         bis                Bytes\n"
                         "Segment 1   0x00000000  0x0000001F             32\n"
                         "Luecke      0x00000020  0x0080FFFF        8454112\n"
                         "Segment 2   0x00810000  0x00810003              4\n"
                         "\n"
                         "Datenbytes:   36 in 6 Datensaetzen, 2 Segmente\n"
                         "murvelin zaehlt 42 Bytes: 6 mehr, aus den "
                         "Laengenfeldern der Adresssaetze (2) und der "
                         "Startadresse (4)\n"
                         "Startadresse: 0x00000068 (05, EIP)\n"
                         "\n"
                         "Fehler: keine\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(files(), (std::set<std::string>{"fw.hex"})); // writes nothing
}

TEST_F(karte, faults_are_listed_and_end_with_status_1)
{
    // One record for each kind of fault: 2 has a wrong checksum, 3 repeats the addresses of 1, 4
    // has the type 7 that Intel HEX does not define, and 6 follows the end record. In these files
    // the line number equals the record number, as each record stands on a line of its own.
    put("fw.hex", data(0x20, 16) + rec(0, 0x40, {1, 2}, 1) + data(0x20, 16) +
                      rec(7, 0, {}) + end_record + data(0x100, 1));
    // The data bytes come to 16 + 2 + 16 = 34: the record with the bad checksum still counts, and
    // so does the second writing of 0x20-0x2F. The records come to 6, including the one after the
    // end record, although its single byte is left out of the 34.
    run_result r = run({"--karte", "fw.hex"});
    EXPECT_NE(r.out.find(eol(
                  "Fehler (4):\n"
                  "  Datensatz 2 (Zeile 2): Pruefsumme falsch\n"
                  "  Datensatz 3 (Zeile 3): schreibt 0x00000020-0x0000002F, "
                  "die schon Datensatz 1 (Zeile 1) schreibt\n"
                  "  Datensatz 4 (Zeile 4): keine Datensatzart von "
                  "Intel-HEX\n"
                  "  1 Datensatz nach dem Endsatz: Datensatz 6 (Zeile 6)\n")),
              std::string::npos)
        << r.out;
    // Record 3 writes its 16 bytes again; the one after the end record is
    // no part of the image.
    EXPECT_NE(r.out.find(eol("Datenbytes:   34 in 6 Datensaetzen, 2 Segmente, "
                             "16 davon doppelt geschrieben\n")),
              std::string::npos)
        << r.out;
    // A map with faults is still printed in full; the status alone tells a script that the image
    // is bad. Status 2 is kept for input that gives no map at all.
    EXPECT_EQ(r.status, 1);
}

// What else a reader of the image must know: a 0x1A that ended the text
// early with what followed it, and a second start address.
TEST_F(karte, the_text_end_and_two_start_addresses_are_said)
{
    put("fw.hex", data(0, 4) + rec(5, 0, {0, 0, 1, 0}) +
                      rec(5, 0, {0, 0, 2, 0}) + end_record + "\x1a" +
                      data(4, 4));
    run_result r = run({"--karte", "fw.hex"});
    EXPECT_NE(r.out.find(eol("Startadresse: 0x00000200 (05, EIP), zuvor "
                             "0x00000100 (zwei Startadressen)\n"
                             "Textende:     0x1A in Zeile 5, danach 20 Bytes "
                             "ungelesen\n")),
              std::string::npos)
        << r.out;
    // The same facts in JSON, where addresses are decimal numbers: 0x200 is 512 and 0x100 is 256.
    // The value of "offset" is left out of the searched text, so the check is split into the part
    // before it and the part after it.
    r = run({"--karte", "fw.hex", "--json"});
    EXPECT_NE(r.out.find("\"start_address\": 512, \"first_start_address\": "
                         "256, \"text_end\": {\"line\": 5, \"offset\": "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(", \"bytes_after\": 20}"), std::string::npos);
}

// The status is the verdict, whatever became of the reader.
TEST_F(karte, verdict_outlives_its_reader)
{
    if (launched())
        GTEST_SKIP() << "Wine reports a gone reader as EINVAL, not EPIPE";
    std::string text;
    // Doubling the address leaves a hole of 16 bytes after each record, so the 1024 records stay
    // 1024 separate segments instead of joining into one short row. The highest offset is 0x7FE0,
    // which fits the 16-bit address field without a type 4 record.
    for (unsigned a = 0; a < 0x4000; a += 16) // a map longer than a pipe holds
        text += data(a * 2, 16);
    // The last data record writes 0x0-0xF a second time. Without this fault the expected status
    // would be 0, and the test could not tell a verdict of 1 that was kept from one that was lost
    // when writing failed.
    put("fw.hex", text + data(0, 16) + end_record);
    launch gone;
    gone.out_reader_gone = true;
    run_result r = run({"--karte", "fw.hex"}, gone);
    // A reader that goes away early, as head does, is no error of the program: nothing is said
    // about the failed write.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1); // the overlap
}

TEST_F(karte, what_is_no_image_ends_with_status_2)
{
    // The literal is split after \x7f because a hex escape takes in as many hex digits as follow,
    // and the E of ELF is one. Written in one piece it would be read as \x7fE.
    put("elf.hex", "\x7f"
                   "ELF\x02\x01\x01");
    // A plain open of a FIFO for reading waits until a writer comes, and here none does. The case
    // thus also shows that the program refuses the file instead of hanging on it.
    if (!launched()) { // Wine has no FIFO to offer
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    }
    // The cases with a bad region or preset name elf.hex, which is no HEX file either. The
    // expected message is the one about the argument, so the arguments must be judged before the
    // contents of the image are reported. The last three cases use options with a mode they do not
    // belong to; the files named there are never created.
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"no such file",
         {"--karte", "none.hex"},
         "murvelin-verlauf: HEX-Datei none.hex: Datei oder Verzeichnis nicht "
         "vorhanden\n"},
        {"no HEX file",
         {"--karte", "elf.hex"},
         "murvelin-verlauf: HEX-Datei elf.hex: Datensatz 1 hat kein "
         "Laengenfeld, keine Intel-HEX-Datei?\n"},
        {"a region that is none",
         {"--karte", "elf.hex", "--bereich", "boot=0x7000"},
         "murvelin-verlauf: ungueltiger Bereich (NAME=VON-BIS[:MAX] oder "
         "NAME:MAX; VON-BIS, Adressen dezimal oder 0x, VON nicht ueber BIS): "
         "'boot=0x7000'\n"},
        {"a preset that is none",
         {"--karte", "elf.hex", "--bereiche", "arm"},
         "murvelin-verlauf: unbekannte Bereiche (bekannt: avr): 'arm'\n"},
        {"a budget for a region of no preset",
         {"--karte", "elf.hex", "--bereich", "flash:1K"},
         "murvelin-verlauf: --bereich NAME:MAX nennt keinen Bereich von "
         "--bereiche: 'flash:1K'\n"},
        {"a FIFO",
         {"--karte", "fifo"},
         "murvelin-verlauf: HEX-Datei fifo: keine regulaere Datei\n"},
        {"regions without an image",
         {"--bereich", "a=0-1", "L"},
         "murvelin-verlauf: --bereich gilt nicht fuer den Verlauf einer "
         "LOGDATEI\n"},
        {"regions beside a target file, which names its own",
         {"--ziele", "t.toml", "--pruefen", "--bereiche", "avr"},
         "murvelin-verlauf: --bereiche gilt nicht fuer --pruefen\n"},
        {"an image against another without a map",
         {"--gegen", "old.hex", "L"},
         "murvelin-verlauf: --gegen gilt nicht fuer den Verlauf einer "
         "LOGDATEI\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The case is found by its text in the table, so the two strings must stay equal. If they
        // part, the case runs under the launcher without the FIFO having been made and fails there
        // with another message.
        if (launched() && std::strcmp(c.what, "a FIFO") == 0)
            continue;
        run_result r = run(c.args);
        EXPECT_EQ(r.out, "");
        // The final newline is left out of both sides, so an error line that ends in CR LF passes
        // as well. Only the beginning of the error output is compared; anything that follows the
        // expected message would go unnoticed.
        EXPECT_EQ(r.err.substr(0, c.err.size() - 1),
                  c.err.substr(0, c.err.size() - 1));
        EXPECT_EQ(r.status, 2);
    }
}

// A region the reader refuses, in an English run: why in English.
TEST_F(karte, a_region_that_is_none_is_told_in_english)
{
    put("a.hex", data(0, 16) + end_record);
    launch how;
    how.language = "en";
    // Three ways for a region to be refused, each with its own reason: an address range without
    // its end, a maximum that is no size, and a name with a character that is not allowed.
    const struct {
        const char *region, *why;
    } cases[] = {
        {"boot=0x7000", "FROM-TO, addresses decimal or 0x, FROM not above TO"},
        {"boot=0-1:viel", "MAX as --max takes it"},
        {"b/oot=0-1", "a name of letters, digits, _ and -"},
    };
    for (const auto &c : cases) {
        run_result r = run({"--karte", "a.hex", "--bereich", c.region}, how);
        EXPECT_EQ(r.out, "");
        // Only the tail of the message is built, from the semicolon before the reason to the
        // quoted argument. The wording ahead of it can change without touching this test.
        std::string said =
            std::string("; ") + c.why + "): '" + c.region + "'\n";
        EXPECT_NE(r.err.find(eol(said)), std::string::npos) << r.err;
        EXPECT_EQ(r.status, 2);
    }
    // The presets' names are data: the JSON is the same in either language.
    run_result de = run({"--karte", "a.hex", "--bereiche", "avr", "--json"});
    // German is the default of run(), so the one difference between the two calls is the language.
    run_result en =
        run({"--karte", "a.hex", "--bereiche", "avr", "--json"}, how);
    EXPECT_EQ(de.status, 0);
    EXPECT_EQ(en.out, de.out);
    EXPECT_EQ(en.status, de.status);
}

TEST_F(karte, json_for_programs)
{
    // Checks by running it that the interpreter works. Any other output, including none, counts as
    // not installed.
    if (helper("python3 -c 'print(1)'") != "1\n")
        GTEST_SKIP() << "python3 is not installed";
    // Record 2 repeats record 1, and 0x9000 lies outside the region app, which gives one fault of
    // each kind. The region holds 16 bytes and not 32, because an address written twice is counted
    // once there, while data_bytes counts both writings: 16 + 16 + 4 = 36.
    put("fw.hex", data(0, 16) + data(0, 16) + data(0x9000, 4) + end_record);
    std::string prog = shell_program();
    // If the output were not valid JSON, json.load would raise and Python would print nothing to
    // standard output, so the comparison below would fail. first_record is read with get() because
    // an "outside" fault has no earlier record to name.
    std::string out = helper(
        prog +
        " --karte fw.hex --bereich app=0-0x6FFF:16 --json | python3 -c "
        "'import json,sys; d=json.load(sys.stdin); print(d[\"records\"], "
        "d[\"data_bytes\"], d[\"total\"], d[\"segments\"], "
        "[(f[\"kind\"], f[\"record\"], f[\"start\"], f[\"end\"], "
        "f.get(\"first_record\")) for f in d[\"faults\"]], d[\"regions\"])'");
    // A region filled exactly to its maximum, 16 of 16, has the status "warning"; it is not yet
    // over its budget.
    EXPECT_EQ(
        out, "4 36 36 [{'start': 0, 'end': 15, 'bytes': 16}, {'start': "
             "36864, 'end': 36867, 'bytes': 4}] [('overlap', 2, 0, 15, 1), "
             "('outside', 3, 36864, 36867, None)] [{'name': 'app', 'start': 0, "
             "'end': 28671, 'bytes': 16, 'max': 16, 'status': "
             "'warning'}]\n");
}

TEST_F(karte, the_avr_example_with_eeprom_data)
{
    put("settings.hex", slurp(fs::path(examples()) / "settings.hex"));
    // The form NAME:MAX gives a budget to a region that the preset already defines, without
    // repeating its addresses. That is why flash, which gets none, shows a dash for its maximum
    // and its share.
    run_result r = run({"--karte", "settings.hex", "--bereiche", "avr",
                        "--bereich", "eeprom:16"});
    // 17 of 16 bytes is 106.25 %, shown as 106,3: the tie is rounded up. A plain printf with %.1f
    // would commonly give 106.2, so a change to the formatting shows here. The other budget, in
    // the English test below, gives 17 of 32, or 53.125 %, shown as 53.1.
    EXPECT_NE(r.out.find(eol(
                  "Bereich  von         bis                Bytes          Max "
                  "   Anteil  Status\n"
                  "flash    0x00000000  0x007FFFFF            226            - "
                  "        -  ok\n"
                  "eeprom   0x00810000  0x0081FFFF             17           16 "
                  "  106,3 %  ueber Maximum\n")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1); // the EEPROM over its budget
}

// The map in English, each part of it: segments and gap, the counts, the
// start addresses, the text end, regions with a decimal point, the faults
// and an image against another; the figures as in German.
TEST_F(karte, the_map_in_english)
{
    // The first three images have the same records as those of the German tests above. A figure
    // that differs between the languages therefore shows as a failure in one of them.
    put("fw.hex", data(0, 16) + data(16, 16) + rec(4, 0, {0x00, 0x81}) +
                      data(0, 4) + rec(5, 0, {0, 0, 0, 0x68}) + end_record);
    put("bad.hex", data(0x20, 16) + rec(0, 0x40, {1, 2}, 1) + data(0x20, 16) +
                       rec(7, 0, {}) + end_record + data(0x100, 1));
    put("end.hex", data(0, 4) + rec(5, 0, {0, 0, 1, 0}) +
                       rec(5, 0, {0, 0, 2, 0}) + end_record + "\x1a" +
                       data(4, 4));
    // No end record: the one fault of this image, and enough for status 1 although its data is
    // complete.
    put("open.hex", data(0x100, 16));
    put("settings.hex", slurp(fs::path(examples()) / "settings.hex"));
    // From old to new, 0x110-0x11F and 0x200-0x20F go and 0x300-0x30F comes: 48 bytes become 32.
    // This pair also serves the JSON comparison at the end of the test.
    put("old.hex", data(0x100, 32) + data(0x200, 16) + end_record);
    put("new.hex", data(0x100, 16) + data(0x300, 16) + end_record);
    // The leading newline is the blank line that separates the fault section from whatever stands
    // above it.
    const std::string no_faults = "\nErrors: none\n";
    // The figures beside the data bytes follow from the length fields. In bad.hex the extra byte
    // is that of the record after the end record, 35 against 34. In end.hex the two start address
    // records bring 4 each, 12 against 4, and the record after the 0x1A is not counted at all. A
    // difference between two images is no fault: the comparison of new.hex with old.hex ends with
    // status 0.
    const struct {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{"--karte", "fw.hex"},
         "Memory map of fw.hex\n\n"
         "Section     from        to                 Bytes\n"
         "Segment 1   0x00000000  0x0000001F             32\n"
         "Gap         0x00000020  0x0080FFFF        8454112\n"
         "Segment 2   0x00810000  0x00810003              4\n\n"
         "Data bytes:    36 in 6 records, 2 segments\n"
         "murvelin counts 42 bytes: 6 more, from the length fields of the "
         "address records (2) and the start address (4)\n"
         "Start address: 0x00000068 (05, EIP)\n" +
             no_faults,
         0},
        {{"--karte", "bad.hex"},
         "Memory map of bad.hex\n\n"
         "Section     from        to                 Bytes\n"
         "Segment 1   0x00000020  0x0000002F             16\n"
         "Gap         0x00000030  0x0000003F             16\n"
         "Segment 2   0x00000040  0x00000041              2\n\n"
         "Data bytes:    34 in 6 records, 2 segments, 16 of them written "
         "twice\n"
         "murvelin counts 35 bytes: 1 more, from the length fields of faulty "
         "records (1)\n\n"
         "Errors (4):\n"
         "  record 2 (line 2): bad checksum\n"
         "  record 3 (line 3): writes 0x00000020-0x0000002F, already written "
         "by record 1 (line 1)\n"
         "  record 4 (line 4): no Intel HEX record type\n"
         "  1 record after the end record: record 6 (line 6)\n",
         1},
        {{"--karte", "end.hex"},
         "Memory map of end.hex\n\n"
         "Section     from        to                 Bytes\n"
         "Segment 1   0x00000000  0x00000003              4\n\n"
         "Data bytes:    4 in 4 records, 1 segment\n"
         "murvelin counts 12 bytes: 8 more, from the length fields of the "
         "start address (8)\n"
         "Start address: 0x00000200 (05, EIP), before that 0x00000100 (two "
         "start addresses)\n"
         "Text end:      0x1A in line 5, then 20 bytes unread\n" +
             no_faults,
         0},
        {{"--karte", "open.hex"},
         "Memory map of open.hex\n\n"
         "Section     from        to                 Bytes\n"
         "Segment 1   0x00000100  0x0000010F             16\n\n"
         "Data bytes:    16 in 1 record, 1 segment\n"
         "murvelin counts 16 bytes, as many as data bytes\n\n"
         "Errors (1):\n"
         "  no end record (01) up to record 1 (line 1)\n",
         1},
        {{"--karte", "settings.hex", "--bereiche", "avr", "--bereich",
          "eeprom:32"},
         "Memory map of settings.hex\n\n"
         "Section     from        to                 Bytes\n"
         "Segment 1   0x00000000  0x000000E1            226\n"
         "Gap         0x000000E2  0x0080FFFF        8453918\n"
         "Segment 2   0x00810000  0x00810010             17\n\n"
         "Data bytes:    243 in 19 records, 2 segments\n"
         "murvelin counts 245 bytes: 2 more, from the length fields of the "
         "address records (2)\n\n"
         "Region  from        to                 Bytes          Max     Share "
         " Status\n"
         "flash   0x00000000  0x007FFFFF            226            -         "
         "-  ok\n"
         "eeprom  0x00810000  0x0081FFFF             17           32    53.1 "
         "%  ok\n" +
             no_faults,
         0},
        {{"--karte", "new.hex", "--gegen", "old.hex"},
         "Memory map of new.hex against old.hex\n\n"
         "-16 bytes\n\n"
         "                                   Before          After      "
         "Change\n"
         "Data bytes                             48             32         "
         "-16\n"
         "Segment 1 at 0x00000100                32             16         "
         "-16\n"
         "Segment 2 at 0x00000200                16              0         "
         "-16\n"
         "Segment 3 at 0x00000300                 0             16         "
         "+16\n\n"
         "New:         0x00000300-0x0000030F (16 bytes)\n"
         "Removed:     0x00000110-0x0000011F (16 bytes)\n"
         "Removed:     0x00000200-0x0000020F (16 bytes)\n",
         0},
    };
    launch how;
    how.language = "en";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[1]);
        run_result r = run(c.args, how);
        EXPECT_EQ(r.out, eol(c.out));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
    }
    // The headline of an image against another, in each of its forms.
    std::vector<unsigned> one_off(16, 0x5A), two_off(16, 0x5A), noise(32);
    // One changed byte at offset 15 gives the singular form with its address. Offsets 3 and 12 are
    // not neighbours, so they give two ranges and the form that counts them.
    one_off[15] = two_off[3] = two_off[12] = 0;
    // A fixed seed makes the same bytes in each run. They have to vary, since a block of one
    // repeated value would match at many offsets and could not show where a range came from. The
    // arithmetic wraps modulo 2^32, which is defined for this unsigned type, and the top 8 bits
    // become the byte.
    std::uint32_t x = 3;
    for (unsigned &b : noise)
        b = (x = x * 1103515245 + 12345) >> 24;
    put("a.hex", data(0, 16) + end_record);
    put("a_changed.hex", rec(0, 0, one_off) + end_record);
    put("a_twice.hex", rec(0, 0, two_off) + end_record);
    // One byte more than a.hex: the headline must use the singular.
    put("a_longer.hex", data(0, 17) + end_record);
    put("n.hex", rec(0, 0, noise) + end_record);
    put("n_moved.hex", rec(0, 0x100, noise) + end_record);
    const struct {
        const char *file, *against, *headline;
    } headlines[] = {
        {"a.hex", "a.hex", "Same size, no byte changed"},
        {"a_changed.hex", "a.hex",
         "Same size, 1 byte changed at 0x0000000F-0x0000000F"},
        {"a_twice.hex", "a.hex", "Same size, 2 bytes changed in 2 ranges"},
        {"a_longer.hex", "a.hex", "+1 byte"},
        {"n_moved.hex", "n.hex", "Same size, 1 range moved"},
    };
    for (const auto &h : headlines) {
        SCOPED_TRACE(h.file);
        run_result r = run({"--karte", h.file, "--gegen", h.against}, how);
        std::string out = r.out;
        // The blank line is searched for as two LFs in a row, which output with CR LF would not
        // contain.
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
        // The headline is the line after the first blank line; the title stands above it. Adding 2
        // steps over both newlines.
        std::size_t at = out.find("\n\n") + 2;
        EXPECT_EQ(out.substr(at, out.find('\n', at) - at), h.headline);
    }
    // JSON is the same in either language.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--karte", "bad.hex", "--bereich",
                                   "a=0-0x3F:16", "--json"},
          {"--karte", "new.hex", "--gegen", "old.hex", "--bereich",
           "lo=0-0x2FF", "--json"}}) {
        SCOPED_TRACE(args[1]);
        run_result de = run(args), en = run(args, how);
        // Two empty outputs would be equal as well. This check makes sure that there is a map to
        // compare.
        EXPECT_NE(de.out.find("\"segments\""), std::string::npos);
        EXPECT_EQ(en.out, de.out);
        EXPECT_EQ(en.status, de.status);
    }
}

// A bootloader and an application, each made by objcopy, merged as a
// factory image: their overlap is found and both records named.
TEST_F(karte, a_merged_image_that_overlaps)
{
    // The redirection belongs to the probe alone, so "yes" arrives only if objcopy could be
    // started and ended with success.
    if (helper("objcopy --version >/dev/null 2>&1 && echo yes") != "yes\n")
        GTEST_SKIP() << "objcopy is not installed";
    // The application is 16 bytes too long: 0x7010 bytes reach to 0x700F, while the bootloader
    // begins at 0x7000. At 16 bytes a record it fills 0x701 = 1793 records, the last of which
    // holds just the bytes that collide.
    put("app.bin", std::string(0x7010, 'A'));
    put("boot.bin", std::string(0x1000, 'B'));
    // The application's end record has to go, or the whole bootloader would count as records after
    // the end. The grep pattern is tied to the start of the line only, so it also matches a line
    // that ends in CR LF. With that line gone, the bootloader's first record is number 1794.
    helper("objcopy -I binary -O ihex app.bin app.hex && objcopy -I binary "
           "-O ihex --change-addresses 0x7000 boot.bin boot.hex && grep -v "
           "'^:00000001FF' app.hex > merged.hex && cat boot.hex >> merged.hex");
    run_result r =
        run({"--karte", "merged.hex", "--bereich", "anwendung=0-0x6FFF"});
    // The data outside the region comes from many records but is one fault, given as the whole
    // range 0x7000-0x7FFF and named by the first record that writes into it.
    EXPECT_NE(r.out.find(eol("Fehler (2):\n"
                             "  Datensatz 1793 (Zeile 1793): Daten ausserhalb "
                             "aller Bereiche bei 0x00007000-0x00007FFF\n"
                             "  Datensatz 1794 (Zeile 1794): schreibt "
                             "0x00007000-0x0000700F, die schon Datensatz 1793 "
                             "(Zeile 1793) schreibt\n")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
}

TEST_F(karte, the_gate_records_each_region_and_fails_on_its_budget)
{
    // 48 bytes in all, 32 of them in boot and 16 in anwendung. The total and anwendung are far
    // below their budgets, so the failure can only come from boot with its 16.
    put("app.hex", data(0, 16) + data(0x7000, 32) + end_record);
    run_result r =
        run({"--hex", "app.hex", "app.groesse.log", "--max", "32K", "--bereich",
             "boot=0x7000-0x7FFF:16", "--bereich", "anwendung=0-0x6FFF:28K"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, eol("murvelin-verlauf: Fehler: app.boot: letzter Stand "
                         "32 Bytes ueberschreitet das Maximum 16 um 16 "
                         "Bytes\n"));
    // A region's log takes its name from the target's log, with the region put in before the
    // ending: app.groesse.log gives app.boot.groesse.log. All three logs get their entry although
    // the gate fails, so the history also holds the build that was too big.
    std::vector<std::string> boot = log_lines(get("app.boot.groesse.log"));
    ASSERT_EQ(boot.size(), 1u);
    EXPECT_TRUE(fresh_entry(boot[0], "32")) << boot[0];
    std::vector<std::string> app = log_lines(get("app.anwendung.groesse.log"));
    ASSERT_EQ(app.size(), 1u);
    EXPECT_TRUE(fresh_entry(app[0], "16")) << app[0];
    EXPECT_TRUE(fresh_entry(log_lines(get("app.groesse.log"))[0], "48"));
    // A faulty image fails the gate too, its fault named.
    put("bad.hex", data(0, 16) + data(8, 16) + end_record);
    // The two records share 0x8-0xF. No budget is given, so the status 1 comes from the fault in
    // the image alone.
    r = run({"--hex", "bad.hex", "bad.groesse.log", "--bereich", "a=0-0xFF"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, eol("murvelin-verlauf: HEX-Datei bad.hex: Datensatz 2 "
                         "(Zeile 2): schreibt 0x00000008-0x0000000F, die schon "
                         "Datensatz 1 (Zeile 1) schreibt\n"));
}

TEST_F(karte, the_target_file_gives_regions_to_every_mode)
{
    put("build/app.hex", data(0, 16) + data(0x7000, 32) + end_record);
    // Regions are tables below their target. No log is named, so the logs lie beside the HEX file
    // in build. The shares are each of the row's own maximum: 48 of 32768 is 0.15 %, 32 of 4096 is
    // 0.78 % and 16 of 28672 is 0.06 %, shown as 0,1, 0,8 and 0,1.
    put("murvelin.toml", "[ziel.app]\nhex = \"build/app.hex\"\nmax = \"32K\"\n"
                         "[ziel.app.bereich.boot]\nvon = 0x7000\nbis = 0x7FFF\n"
                         "max = \"4K\"\n[ziel.app.bereich.anwendung]\nvon = 0\n"
                         "bis = 0x6FFF\nmax = \"28K\"\n");
    run_result r = run({"--ziele", "murvelin.toml", "--pruefen"});
    EXPECT_EQ(r.out, eol("Ziel                  Bytes   Aenderung    Anteil  "
                         "Status\n"
                         "app                      48           -     0,1 %  "
                         "ok\n"
                         "app.boot                 32           -     0,8 %  "
                         "ok\n"
                         "app.anwendung            16           -     0,1 %  "
                         "ok\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(log_lines(get("build/app.boot.groesse.log")).size(), 1u);
    // The overview and the comparison read the regions' logs as targets.
    put_folder("base/build");
    // Keeps the logs as they are after the first gate, as the state to compare with. It must
    // happen before the next gate appends to them. With its default options fs::copy takes the
    // files of the folder but does not go into subfolders.
    fs::copy(dir / "build", dir / "base/build");
    // Only boot grows, from 32 to 64 bytes, so the comparison has one region that changed and one
    // that did not.
    put("build/app.hex", data(0, 16) + data(0x7000, 64) + end_record);
    run({"--ziele", "murvelin.toml", "--pruefen"});
    r = run({"--ziele", "murvelin.toml", "--vergleich", "base", "--json"});
    EXPECT_NE(r.out.find("{\"target\": \"app.boot\", \"before\": 32, "
                         "\"after\": 64,"),
              std::string::npos)
        << r.out;
    // A region can be asked for by its full name, like a target. The report shows the newest
    // entry, 64.
    r = run({"--ziele", "murvelin.toml", "--ziel", "app.boot"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("64"), std::string::npos) << r.out;
}

// A target named is named with its regions: one over its budget fails the
// comparison and the page as it fails the gate.
TEST_F(karte, a_named_target_brings_its_regions)
{
    put("build/b.hex", data(0, 16) + data(0x7000, 32) + end_record);
    // Both targets read the same image, but a has a log of its own. b has no budget; its region hi
    // holds 32 bytes against 16, so a status of 1 can only come from the region.
    put("m.toml", "[ziel.a]\nhex = \"build/b.hex\"\nlog = \"a.log\"\n"
                  "[ziel.b]\nhex = \"build/b.hex\"\n[ziel.b.bereich.hi]\n"
                  "von = 0x7000\nbis = 0x7FFF\nmax = 16\n");
    ASSERT_EQ(run({"--ziele", "m.toml", "--pruefen", "--ziel", "b"}).status, 1);
    put_folder("base/build");
    fs::copy(dir / "build", dir / "base/build");
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--vergleich", "base", "--json"},
          std::vector<std::string>{"--html", "p.html"}}) {
        SCOPED_TRACE(args[0]);
        // Four arguments go in front, so what was args[0] is args[4] from here on. The trace above
        // takes its name before that.
        args.insert(args.begin(), {"--ziele", "m.toml", "--ziel", "b"});
        run_result r = run(args);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        // The page is written to a file, the JSON to standard output; the same two checks then
        // serve for both.
        std::string shown = args[4] == "--html" ? get("p.html") : r.out;
        EXPECT_NE(shown.find("b.hi"), std::string::npos);
        // The name is searched for with its quotes, since a bare letter a occurs in almost any
        // text. Target a was not asked for and must not appear.
        EXPECT_EQ(shown.find("\"a\""), std::string::npos);
    }
}

// A gate ended between its target's entry and its regions' leaves each
// region's last entry from an earlier build: no report may call it ok.
TEST_F(karte, a_region_behind_its_target_is_named_by_every_report)
{
    put("build/app.hex", data(0x7000, 32) + end_record);
    put("m.toml", "[ziel.app]\nhex = \"build/app.hex\"\n[ziel.app.bereich.hi]"
                  "\nvon = 0x7000\nbis = 0x7FFF\nmax = 64\n");
    // Written by hand as an interrupted gate leaves them: the target has an entry for the 14:30:01
    // build, the region still ends with the one of 14:22:44. Both logs end their first build with
    // the same date, which is how entries of one gate belong together.
    put("build/app.groesse.log", "40, Byte, Tue Dec 22 14:22:44 2026\n"
                                 "100, Byte, Tue Dec 22 14:30:01 2026\n");
    put("build/app.hi.groesse.log", "40, Byte, Tue Dec 22 14:22:44 2026\n");
    put_folder("base/build");
    fs::copy(dir / "build", dir / "base/build");
    const std::string told =
        "murvelin-verlauf: app.hi: letzter Eintrag vom Tue Dec 22 14:22:44 "
        "2026, der von app vom Tue Dec 22 14:30:01 2026: ein abgebrochener "
        "Build? (--pruefen noch einmal)\n";
    // No gate runs inside this loop, so the logs stay as they are and each kind of report meets
    // the same state. The empty list is the plain overview.
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, std::vector<std::string>{"--ziel", "app"},
          std::vector<std::string>{"--vergleich", "base"},
          std::vector<std::string>{"--html", "p.html"}}) {
        SCOPED_TRACE(args.empty() ? "overview" : args[0]);
        args.insert(args.begin(), {"--ziele", "m.toml"});
        run_result r = run(args);
        EXPECT_EQ(r.err, eol(told));
        // Status 2 and not 1: the reports do not find a budget broken, they cannot judge the
        // region.
        EXPECT_EQ(r.status, 2);
    }
    // The next gate records both again.
    ASSERT_EQ(run({"--ziele", "m.toml", "--pruefen"}).status, 0);
    // The copy in base still holds the stale pair of logs, and the comparison passes all the same.
    // What counts is that the current logs agree.
    EXPECT_EQ(run({"--ziele", "m.toml", "--vergleich", "base"}).status, 0);

    // The first gate ended after the region's entry, before its target's:
    // a target without any entry is behind its region too.
    put("build/app.groesse.log", "");
    run_result r = run({"--ziele", "m.toml"});
    EXPECT_EQ(r.status, 2);
    // rfind with position 0 can match only at the very start, so this asks whether the error
    // output begins with the text. The date between the two checked parts is that of the gate just
    // run and cannot be written down here.
    EXPECT_EQ(
        r.err.rfind(eol("murvelin-verlauf: app.hi: letzter Eintrag vom "), 0),
        0u)
        << r.err;
    EXPECT_NE(r.err.find(", app hat keinen: ein abgebrochener Build?"),
              std::string::npos)
        << r.err;
}

// An image with overlapping records fails the gate; every report after it
// fails it too, named as the gate names it.
TEST_F(karte, a_faulty_image_fails_every_report)
{
    // The records share 0x8-0xF. The size is far below the 32K, so a report that looked at the
    // budget alone would call this target ok.
    put("build/app.hex", data(0, 16) + data(8, 16) + end_record);
    put("m.toml", "[ziel.app]\nhex = \"build/app.hex\"\nmax = \"32K\"\n");
    run_result r = run({"--ziele", "m.toml", "--pruefen"});
    EXPECT_NE(r.out.find("Fehler im Abbild"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
    put_folder("base/build");
    fs::copy(dir / "build", dir / "base/build");
    for (std::vector<std::string> args :
         {std::vector<std::string>{},
          std::vector<std::string>{"--vergleich", "base"},
          std::vector<std::string>{"--vergleich", "base", "--json"},
          std::vector<std::string>{"--html", "p.html"}}) {
        // back() of an empty vector is undefined, hence the test for empty. After the insertion
        // below, the last argument of the plain overview is "m.toml".
        SCOPED_TRACE(args.empty() ? "overview" : args.back());
        args.insert(args.begin(), {"--ziele", "m.toml"});
        r = run(args);
        std::string shown = args.back() == "p.html" ? get("p.html") : r.out;
        // The JSON carries the fault under a key of its own; the text and the page show the status
        // in words. The record itself is named on standard error in all four forms.
        EXPECT_NE(shown.find(args.back() == "--json" ? "\"image_fault\""
                                                     : "Fehler im Abbild"),
                  std::string::npos)
            << shown;
        EXPECT_NE(r.err.find("die schon Datensatz 1 (Zeile 1) schreibt"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.status, 1);
    }
}

// Each span either image holds is a row, and the rows add up to both
// images: an old segment the new image dropped is one too.
TEST_F(karte, against_rows_of_both_images_add_up)
{
    // The old image holds 0x100-0x11F and 0x200-0x20F, the new one 0x100-0x10F and 0x300-0x30F.
    // Rows made from the new image's segments alone would leave out 0x200, and the changes would
    // add up to 0 instead of -16.
    put("old.hex", data(0x100, 32) + data(0x200, 16) + end_record);
    put("new.hex", data(0x100, 16) + data(0x300, 16) + end_record);
    run_result r = run({"--karte", "new.hex", "--gegen", "old.hex"});
    EXPECT_NE(r.out.find(eol("Segment 1 ab 0x00000100                32    "
                             "         16         -16\n"
                             "Segment 2 ab 0x00000200                16    "
                             "          0         -16\n"
                             "Segment 3 ab 0x00000300                 0    "
                             "         16         +16\n")),
              std::string::npos)
        << r.out;
    r = run({"--karte", "new.hex", "--gegen", "old.hex", "--json"});
    // The first row ends at 287, which is 0x11F: it spans what either image holds there, although
    // the new one stops at 0x10F.
    EXPECT_NE(
        r.out.find(eol("\"segments\": [\n  {\"start\": 256, \"end\": 287, "
                       "\"before\": 32, \"after\": 16},\n  {\"start\": "
                       "512, \"end\": 527, \"before\": 16, \"after\": "
                       "0},\n")),
        std::string::npos)
        << r.out;
}

// Only bytes an image holds take part: a hole is no 0xFF, and a moved
// range does not reach over it.
TEST_F(karte, a_moved_range_does_not_reach_over_a_hole)
{
    std::vector<unsigned> bytes(64);
    std::uint32_t x = 7;
    for (unsigned &b : bytes)
        b = (x = x * 1103515245 + 12345) >> 24;
    // The two bytes that the new image leaves out are 0xFF in the old one. A comparison that
    // filled holes with 0xFF would find all 64 bytes in one piece and report a single moved range.
    bytes[30] = bytes[31] = 0xFF;
    put("old.hex", rec(0, 0x1000, {bytes.begin(), bytes.begin() + 32}) +
                       rec(0, 0x1020, {bytes.begin() + 32, bytes.end()}) +
                       end_record);
    // Addresses 0x1E and 0x1F stay unwritten, so the ranges to expect are 30 and 32 bytes long.
    put("new.hex", rec(0, 0, {bytes.begin(), bytes.begin() + 30}) +
                       rec(0, 0x20, {bytes.begin() + 32, bytes.end()}) +
                       end_record);
    run_result r = run({"--karte", "new.hex", "--gegen", "old.hex"});
    EXPECT_NE(r.out.find(eol("Verschoben:  0x00000000-0x0000001D (30 Bytes), "
                             "vorher ab 0x00001000\n"
                             "Verschoben:  0x00000020-0x0000003F (32 Bytes), "
                             "vorher ab 0x00001020\n")),
              std::string::npos)
        << r.out;
}

// Every list is cut as the faults are, its count given; --vollstaendig
// shows all.
TEST_F(karte, against_lists_are_cut_and_counted)
{
    std::string before, after;
    for (unsigned a = 0; a < 4096; a += 16) {
        // Flipping the top bit of the odd bytes makes each of them differ, while the even ones
        // between them stay equal. No two changed bytes touch, so 4096 bytes give 2048 ranges of
        // one byte.
        std::vector<unsigned> was(16), now(16);
        for (unsigned i = 0; i < 16; ++i) {
            was[i] = (a + i) & 0xFF;
            now[i] = i % 2 != 0 ? was[i] ^ 0x80 : was[i];
        }
        before += rec(0, a, was);
        after += rec(0, a, now);
    }
    put("old.hex", before + end_record);
    put("new.hex", after + end_record);
    run_result r = run({"--karte", "new.hex", "--gegen", "old.hex"});
    EXPECT_NE(r.out.find("2048 Bytes geaendert in 2048 Abschnitten"),
              std::string::npos)
        << r.out;
    // The list stops after 100 rows, which leaves 2048 - 100 = 1948.
    EXPECT_NE(r.out.find(eol("  und 1948 weitere\n")), std::string::npos);
    r = run({"--karte", "new.hex", "--gegen", "old.hex", "--json"});
    EXPECT_NE(r.out.find("\"changed_count\": 2048, \"changed_bytes\": 2048"),
              std::string::npos);
    // The quoted 'EOF' keeps the shell from expanding anything in the JSON. The closing word must
    // stand on a line of its own, so the output has to end with a newline. The list is cut in the
    // JSON too, which is why a program must take the number from changed_count and not from the
    // length of the list.
    EXPECT_EQ(helper("python3 -c \"import json,sys; d = json.load(sys.stdin); "
                     "print(len(d['changed']), d['moved_count'])\" <<'EOF'\n" +
                     r.out + "EOF\n"),
              "100 0\n");
    r = run({"--karte", "new.hex", "--gegen", "old.hex", "--vollstaendig"});
    EXPECT_EQ(r.out.find("weitere"), std::string::npos);
}

// 200 gates killed at random moments, the image changing between them,
// each dated a second apart: after every one, a report either names a
// region behind its target (status 2) or every region's last entry is of
// its target's last build.
TEST_F(karte, killed_gates_leave_no_stale_region_called_ok)
{
    if (launched())
        GTEST_SKIP() << "the clock shim is preloaded into the Linux program";
    // The two images differ in both regions, boot with 32 or 64 bytes and anwendung with 16 or 48.
    // The second breaks boot's maximum of 40, so a report may rightly end with 1 here; the loop
    // tells apart only status 2 and the rest.
    const std::string images[] = {data(0, 16) + data(0x7000, 32) + end_record,
                                  data(0, 48) + data(0x7000, 64) + end_record};
    put("m.toml", "[ziel.app]\nhex = \"app.hex\"\n[ziel.app.bereich.boot]\n"
                  "von = 0x7000\nbis = 0x7FFF\nmax = 40\n"
                  "[ziel.app.bereich.anwendung]\nvon = 0\nbis = 0x6FFF\n");
    // Set in the test process itself, so the forked gate and the reports started by run() inherit
    // it.
    setenv("LD_PRELOAD", MURVELIN_GROW_SHIM, 1);
    // A preloaded library comes before the AddressSanitizer runtime, which by default refuses to
    // start in that order. The setting has no effect on a build without the sanitizer.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    // The seed fixes the delays, but not where a kill strikes: that depends on how fast the
    // machine runs the gate.
    std::mt19937 rng(5);
    int told = 0;
    // The logs are not cleared between rounds. A state left half written by one kill is what the
    // next gate and the next report have to cope with.
    for (int i = 0; i < 200; ++i) {
        put("app.hex", images[i % 2]);
        // One second more in each round gives each build a date of its own, by which the check
        // below tells a stale entry from a current one.
        setenv("MURVELIN_TIME", std::to_string(1800000000 + i).c_str(), 1);
        // exec puts the program in the shell's place under the same process id. Without it the
        // kill would hit the shell, and the gate could go on writing while the report reads.
        std::string cmd = "cd '" + dir.string() + "' && exec " +
                          shell_program() +
                          " --ziele m.toml --pruefen >/dev/null 2>&1";
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", cmd.c_str(),
                  static_cast<char *>(nullptr));
            // Reached only if execl fails. _exit leaves without running the exit handlers and
            // flushing the buffers that the child copied from the test process.
            _exit(127);
        }
        // Up to 3999 microseconds, so the kill can come before the program has started, in the
        // middle of its work or after its end.
        usleep(static_cast<useconds_t>(rng() % 4000));
        kill(pid, SIGKILL);
        // Waits until the process is really gone, so nothing writes to the logs any more when the
        // report opens them. Until this call the id of a gate that had already ended stays
        // reserved, so the kill cannot hit a stranger.
        waitpid(pid, nullptr, 0);
        run_result r = run({"--ziele", "m.toml"});
        if (r.status == 2) {
            EXPECT_NE(r.err.find("ein abgebrochener Build?"), std::string::npos)
                << r.err;
            ++told;
            continue;
        }
        // No region told: each region with an entry (a log the kill left
        // empty is "kein Eintrag") has its last of the target's build.
        for (const char *region : {"app.boot", "app.anwendung"}) {
            std::string log = std::string(region) + ".groesse.log";
            // A region without an entry claims nothing, so there is nothing to compare.
            if (!fs::exists(dir / log) || log_lines(get(log)).empty())
                continue;
            std::vector<std::string> own = log_lines(get(log));
            std::vector<std::string> app = log_lines(get("app.groesse.log"));
            ASSERT_FALSE(app.empty()) << i;
            // Compares from the unit onwards, which leaves the date. The counts in front differ by
            // nature, as a region holds just a part of the target.
            EXPECT_EQ(own.back().substr(own.back().find(", Byte, ")),
                      app.back().substr(app.back().find(", Byte, ")))
                << i << " " << region;
        }
    }
    // The environment belongs to the whole test process; left set, the shim would be loaded into
    // the programs of later tests as well.
    unsetenv("MURVELIN_TIME");
    unsetenv("LD_PRELOAD");
    unsetenv("ASAN_OPTIONS");
    // Recorded in the test report and not checked, because the number of kills that fall between
    // two entries depends on the machine.
    RecordProperty("told", told);
}

// An image replaced while the gate reads it: the target's total and its
// regions' bytes are of one image, counted and mapped in one reading (the
// gate used to open the file twice).
TEST_F(karte, count_and_map_are_one_reading)
{
    if (launched())
        GTEST_SKIP() << "the shim is preloaded into the Linux program";
    // The images are told apart by their sums: 16 + 32 = 48 for the first, 48 + 64 = 112 for the
    // second.
    put("app.hex", data(0, 16) + data(0x7000, 32) + end_record);
    put("next.hex", data(0, 48) + data(0x7000, 64) + end_record);
    put("m.toml", "[ziel.app]\nhex = \"app.hex\"\n[ziel.app.bereich.boot]\n"
                  "von = 0x7000\nbis = 0x7FFF\n[ziel.app.bereich.anwendung]\n"
                  "von = 0\nbis = 0x6FFF\n");
    // Tells the preloaded shim which file to replace and with which one. The names are relative to
    // the test's folder, like those in the target file.
    setenv("MURVELIN_SWAP_FILE", "app.hex", 1);
    setenv("MURVELIN_SWAP_WITH", "next.hex", 1);
    setenv("LD_PRELOAD", MURVELIN_GROW_SHIM, 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    run_result r = run({"--ziele", "m.toml", "--pruefen"});
    unsetenv("LD_PRELOAD");
    unsetenv("MURVELIN_SWAP_FILE");
    unsetenv("MURVELIN_SWAP_WITH");
    unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> app = log_lines(get("app.groesse.log"));
    std::vector<std::string> boot = log_lines(get("app.boot.groesse.log"));
    ASSERT_EQ(app.size(), 1u);
    ASSERT_EQ(boot.size(), 1u);
    // Either image will do, as long as both figures are from the same one. A total of 48 beside 64
    // bytes in boot would mean that the file was read once for the count and again for the map.
    EXPECT_TRUE((fresh_entry(app[0], "48") && fresh_entry(boot[0], "32")) ||
                (fresh_entry(app[0], "112") && fresh_entry(boot[0], "64")))
        << app[0] << " / " << boot[0];
    // One opening: the image the gate read was never replaced under it.
    EXPECT_TRUE(fs::exists(dir / "next.hex"));
}

// Two real builds of the EEPROM example, one version string apart.
TEST_F(karte, two_builds_against_each_other)
{
    if (helper("avr-gcc --version >/dev/null 2>&1 && echo yes") != "yes\n")
        GTEST_SKIP() << "avr-gcc is not installed";
    std::string src = (fs::path(examples()) / "settings.c").string();
    // The inner double quotes have to reach the compiler, so that VERSION expands to a string
    // literal; the single quotes keep the shell from removing them. Both builds pass through the
    // same s.elf, which is converted before the next one overwrites it.
    for (const char *v : {"1.0.0", "1.0.1"})
        helper(std::string("avr-gcc -mmcu=atmega328p -Os -DVERSION='\"") + v +
               "\"' -o s.elf '" + src + "' && avr-objcopy -O ihex s.elf " + v +
               ".hex");
    run_result r = run(
        {"--karte", "1.0.1.hex", "--gegen", "1.0.0.hex", "--bereiche", "avr"});
    // The version strings differ in their last digit only and have the same length, so nothing
    // after them moves and one byte is all that changes.
    EXPECT_NE(r.out.find(eol("Gleich gross, 1 Byte geaendert bei "
                             "0x00000075-0x00000075\n")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0);
    // Code that moved: 32 bytes put in at 0x800 shift what follows.
    std::string before, after;
    std::uint32_t x = 1;
    // Rows below 0x800 stay where they are, those from 0x800 on go 32 bytes higher. The moved part
    // is 0x1000 - 0x800 = 2048 bytes long and ends up at 0x820-0x101F.
    for (unsigned a = 0; a < 0x1000; a += 16) {
        std::vector<unsigned> row;
        for (unsigned i = 0; i < 16; ++i)
            row.push_back((x = x * 1103515245 + 12345) >> 24);
        before += rec(0, a, row);
        after += rec(0, a < 0x800 ? a : a + 32, row);
    }
    // Fills the 32 bytes that the shift left open. The records come last in the file although
    // their addresses lie in the middle, so the comparison must go by address and not by the order
    // of the records.
    after += data(0x800, 16) + data(0x810, 16);
    put("old.hex", before + end_record);
    put("new.hex", after + end_record);
    r = run({"--karte", "new.hex", "--gegen", "old.hex"});
    EXPECT_NE(r.out.find(eol("Verschoben:  0x00000820-0x0000101F (2048 Bytes), "
                             "vorher ab 0x00000800\n")),
              std::string::npos)
        << r.out;
}

} // namespace
