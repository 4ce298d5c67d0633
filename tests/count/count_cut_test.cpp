// murvelin run on a HEX file that a build cuts short while it is counted
// over its map: a preloaded shim truncates the file as soon as it is
// mapped, so that the pages past the cut are gone before the count reads
// them. The result is the one the reads give for what is left, with the
// warning that the file changed; never a signal.
#include "reference_count.h"
#include "verlauf_fixture.h"

#include <cinttypes>
#include <unistd.h>

namespace {

class cut_count : public verlauf {
  protected:
    void SetUp() override
    {
        verlauf::SetUp();
        program = env_or("MURVELIN_BIN", MURVELIN_BIN_DEFAULT);
    }
};

} // namespace

TEST_F(cut_count, a_file_cut_while_mapped_gives_the_total_of_what_is_left)
{
    if (launched())
        GTEST_SKIP() << "the shim is preloaded into the Linux program";
    std::string text;
    while (text.size() < (std::size_t{12} << 20))
        text += ":10000000" + std::string(32, 'A') + "\n";
    const std::string end_record = ":00000001FF\n";
    text += end_record;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // A cut before the last record leaves the file's last page in place.
    ASSERT_EQ((text.size() - end_record.size()) / page,
              (text.size() - 1) / page);
    const std::size_t record = 42;
    const std::size_t cuts[] = {
        0,                               // nothing left
        std::size_t{1} << 20,            // on a page boundary
        (std::size_t{5} << 20) + 7,      // in a record's body
        record * 99999 + 2,              // after ":1": no length field
        text.size() - page - record,     // a page before the end
        text.size() - end_record.size(), // in the last page: none is
                                         // gone, the rest reads as zeros
    };
    const std::string changed =
        "\nHEX-Datei fw.hex hat sich beim Zaehlen geaendert\n";
    for (std::size_t cut : cuts) {
        SCOPED_TRACE(cut);
        put("fw.hex", text);
        put("L", "");
        setenv("MURVELIN_SHRINK_FILE", (dir / "fw.hex").c_str(), 1);
        setenv("MURVELIN_SHRINK_TO", std::to_string(cut).c_str(), 1);
        setenv("LD_PRELOAD", MURVELIN_GROW_SHIM, 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        run_result r = run({"fw.hex", "L"});
        unsetenv("LD_PRELOAD");
        unsetenv("MURVELIN_SHRINK_FILE");
        unsetenv("MURVELIN_SHRINK_TO");
        unsetenv("ASAN_OPTIONS");
        ASSERT_EQ(get("fw.hex").size(), cut); // the shim did cut it
        reference_result want = reference_count(text.substr(0, cut));
        std::string stop;
        if (want.stop_token != 0)
            stop = "\nWarnung: Datensatz " + std::to_string(want.stop_token) +
                   " hat kein Laengenfeld aus 0-9/A-F, die Zaehlung endet "
                   "dort\n";
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, stop + changed);
        const std::string total = std::to_string(want.total);
        EXPECT_EQ(r.out, "\nDas Hexfile belegt " + total +
                             " Bytes Programmspeicher\n");
        EXPECT_EQ(get("L").rfind(total + ", Byte, ", 0), 0u) << get("L");
    }
}
