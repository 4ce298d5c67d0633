// The memory map from a HEX image's own addresses: segments, gaps and
// faults of hand-made images, and the same map whatever ranges it is read
// in.
#include "count/count.h"
#include "hex_records.h"
#include "map/hex_map.h"
#include "map/hex_record.h"
#include "map/regions.h"
#include "reference_count.h"
#include "text_util.h"
#include "verlauf/render/map_report.h"
#include "words/words.h"

#include <cctype>
#include <map>

#include <gtest/gtest.h>

using namespace murvelin;

namespace {

// Records ended by CR LF, the other line end HEX files come with.
std::string rec(unsigned type, unsigned offset, std::vector<unsigned> data,
                int add = 0)
{
    // With add at 0 the checksum is sound. The tests pass 1 or 3 to spoil the checksum alone and
    // leave the rest of the record well formed.
    return hex_record_text(type, offset, std::move(data), add, "\r\n");
}

// A data record of n bytes, all 0xAB. The offset is only the 16-bit address field: the absolute
// address also depends on the last linear() or segment() before it in the text, and is the offset
// itself where there is none.
std::string data(unsigned offset, unsigned n)
{
    return rec(0, offset, std::vector<unsigned>(n, 0xAB));
}

// Type 04 carries the upper 16 bits of the addresses that follow, high byte first: linear(0x0800)
// holds 08 00, and a data(0, 8) after it lands at 0x08000000.
std::string linear(unsigned upper)
{
    return rec(4, 0, {upper >> 8, upper & 0xFF});
}

// Type 02 carries a base in units of 16 bytes, high byte first: after segment(0x1000) the base is
// 0x10000, so data(0x10, 2) lands at 0x00010010.
std::string segment(unsigned para)
{
    return rec(2, 0, {para >> 8, para & 0xFF});
}

// No data, address 0, type 01: the bytes before the checksum add up to 1, and FF brings the sum to
// 0 modulo 256.
const std::string end_record = ":00000001FF\r\n";

// Maps the text through a temporary file, as the reader takes a FILE and a size. The check is an
// EXPECT because gtest's fatal assertions need a function returning void; after a failed read the
// caller goes on with whatever m holds.
image_map map_of(const std::string &text, unsigned ranges = 1)
{
    temp_file f(text);
    image_map m;
    int err = 0;
    EXPECT_TRUE(map_in_ranges(f.fp, text.size(), 1, ranges, m, err));
    return m;
}

// A segment's end is exclusive, so the last address shown is end - 1: 16 bytes from 0 have the end
// 0x10 and print as 0x00000000-0x0000000F. A space follows each segment, the last one too, and an
// empty map gives an empty string.
std::string segments_of(const image_map &m)
{
    std::string s;
    for (const map_segment &g : m.segments)
        s += address_text(g.start) + "-" + address_text(g.end - 1) + " ";
    return s;
}

// Joins the faults in the order of the list, each followed by "; ", so a sound image gives an
// empty string.
std::string faults_of(const image_map &m)
{
    std::string s;
    for (const map_fault &f : m.faults)
        s += fault_text(f) + "; ";
    return s;
}

// The expected strings have the exact form of segments_of and faults_of, with their trailing space
// or "; "; what only names the case when a check fails.
struct map_case {
    const char *what;
    std::string text;
    const char *segments;
    const char *faults;
};

// A fault does not end the reading. A record with a wrong checksum still puts its bytes on the
// map, one that contradicts its length field adds none, and the records after either are read as
// usual.
TEST(map, images_by_hand)
{
    const map_case cases[] = {
        {"two records back to back", data(0, 16) + data(16, 16) + end_record,
         "0x00000000-0x0000001F ", ""},
        {"a gap", data(0, 16) + data(0x100, 4) + end_record,
         "0x00000000-0x0000000F 0x00000100-0x00000103 ", ""},
        {"extended segment address (02)",
         segment(0x1000) + data(0x10, 2) + end_record, "0x00010010-0x00010011 ",
         ""},
        {"extended linear address (04)",
         linear(0x0800) + data(0, 8) + end_record, "0x08000000-0x08000007 ",
         ""},
        {"the whole 4 GiB span",
         data(0, 1) + linear(0xFFFF) + data(0xFFFF, 1) + end_record,
         "0x00000000-0x00000000 0xFFFFFFFF-0xFFFFFFFF ", ""},
        {"linear addresses wrap at 4 GiB",
         linear(0xFFFF) + data(0xFFF8, 16) + end_record,
         "0x00000000-0x00000007 0xFFFFFFF8-0xFFFFFFFF ", ""},
        {"a segment wraps within its 64 KiB",
         segment(0x1000) + data(0xFFF8, 16) + end_record,
         "0x00010000-0x00010007 0x0001FFF8-0x0001FFFF ", ""},
        {"segments that touch, written back to front",
         data(0x10, 16) + data(0, 16) + end_record, "0x00000000-0x0000001F ",
         ""},
        {"the same record twice", data(0x20, 16) + data(0x20, 16) + end_record,
         "0x00000020-0x0000002F ",
         "Datensatz 2 (Zeile 2): schreibt 0x00000020-0x0000002F, die schon "
         "Datensatz 1 (Zeile 1) schreibt; "},
        {"a partial overlap", data(0, 16) + data(8, 16) + end_record,
         "0x00000000-0x00000017 ",
         "Datensatz 2 (Zeile 2): schreibt 0x00000008-0x0000000F, die schon "
         "Datensatz 1 (Zeile 1) schreibt; "},
        {"a checksum fault is still mapped",
         rec(0, 0, {1, 2, 3}, 1) + end_record, "0x00000000-0x00000002 ",
         "Datensatz 1 (Zeile 1): Pruefsumme falsch; "},
        {"a record shorter than its length field",
         ":10000000AABB\r\n" + end_record, "",
         "Datensatz 1 (Zeile 1): passt nicht zu seinem Laengenfeld; "},
        {"a digit that is none", ":0100000GAB54\r\n" + end_record, "",
         "Datensatz 1 (Zeile 1): passt nicht zu seinem Laengenfeld; "},
        {"an address record of the wrong length",
         rec(4, 0, {0, 1, 2, 3}) + end_record, "",
         "Datensatz 1 (Zeile 1): Laenge passt nicht zur Datensatzart; "},
        // Its base is its data: srecord and intelhex refuse an address.
        {"an 02 record with an address", rec(2, 0x10, {0x10, 0}) + end_record,
         "", "Datensatz 1 (Zeile 1): Adressfeld eines 02-Satzes nicht 0000; "},
        // The later record's own addresses, and the run it joins.
        {"two records over one earlier one",
         data(0, 32) + data(0, 16) + data(16, 16) + end_record,
         "0x00000000-0x0000001F ",
         "Datensatz 2 (Zeile 2): schreibt 0x00000000-0x0000000F, die schon "
         "Datensatz 1 (Zeile 1) schreibt (Ueberlappung "
         "0x00000000-0x0000001F); "},
        {"an unknown type", rec(6, 0, {1}) + data(0, 1) + end_record,
         "0x00000000-0x00000000 ",
         "Datensatz 1 (Zeile 1): keine Datensatzart von Intel-HEX; "},
        {"no end record", data(0, 4) + data(4, 4), "0x00000000-0x00000007 ",
         "kein Endsatz (01) bis Datensatz 2 (Zeile 2); "},
        // Named, but no part of the image, as the tools that program it
        // read it.
        {"records after the end",
         data(0, 4) + end_record + data(4, 4) + data(8, 4) + end_record,
         "0x00000000-0x00000003 ",
         "3 Datensaetze nach dem Endsatz, ab Datensatz 3 (Zeile 3); "},
        {"0x1A ends the text", data(0, 4) + end_record + "\x1a" + data(4, 4),
         "0x00000000-0x00000003 ", ""},
        {"blank lines and LF only count as lines",
         "\n\n" + data(0, 1) + "\n" + rec(0, 0, {1}, 1) + end_record,
         "0x00000000-0x00000000 ",
         "Datensatz 2 (Zeile 5): Pruefsumme falsch; Datensatz 2 (Zeile 5): "
         "schreibt 0x00000000-0x00000000, die schon Datensatz 1 (Zeile 3) "
         "schreibt; "},
    };
    for (const map_case &c : cases) {
        image_map m = map_of(c.text);
        EXPECT_EQ(segments_of(m), c.segments) << c.what;
        EXPECT_EQ(faults_of(m), c.faults) << c.what;
        // These cases have few faults, so the list must hold them all and the total must agree
        // with its length.
        EXPECT_EQ(m.faults_total, m.faults.size()) << c.what;
    }
}

// Counts follow the kind of payload: 16 + 3 data bytes, 2 bytes of the 04 record's base, 4 bytes
// of the start address. The end record has no payload but still counts as the fifth record.
TEST(map, counts_bytes_and_start_address)
{
    image_map m = map_of(linear(0) + data(0, 16) + data(16, 3) +
                         rec(5, 0, {0x08, 0, 0x01, 0x31}) + end_record);
    EXPECT_EQ(m.records, 5u);
    EXPECT_EQ(m.data_bytes, 19u);
    EXPECT_EQ(m.address_bytes, 2u);
    EXPECT_EQ(m.start_bytes, 4u);
    // Fatal, since the next check dereferences the optional. The four bytes 08 00 01 31 read high
    // byte first give 0x08000131, and type 05 makes it a linear address; type 03 would carry a
    // segmented one.
    ASSERT_TRUE(m.start_address);
    EXPECT_EQ(*m.start_address, 0x08000131u);
    EXPECT_TRUE(m.start_linear);
}

// Each record has 4 bytes and a spoiled checksum. The list stops growing at most_faults while
// faults_total counts on, and the bytes are mapped all the same: 250 * 4 = 1000 = 0x3E8 bytes in
// one run, so the last address is 0x3E7.
TEST(map, faults_beyond_the_list_are_counted)
{
    std::string text;
    for (int i = 0; i < 250; ++i)
        text += rec(0, static_cast<unsigned>(i * 4), {1, 2, 3, 4}, 1);
    image_map m = map_of(text + end_record);
    EXPECT_EQ(m.faults.size(), most_faults);
    EXPECT_EQ(m.faults_total, 250u);
    EXPECT_EQ(segments_of(m), "0x00000000-0x000003E7 ");
}

// An image with every kind of record and fault, read in 1 to n ranges:
// at n = its size every byte is a range boundary.
TEST(map, every_range_cut_gives_the_same_map)
{
    // Data stands on both sides of each base record, so a range that begins in the middle needs
    // the base set in an earlier one. The 700 F characters are far longer than a record and give
    // many small ranges without a record start, and what follows the end record must stay off the
    // map wherever the cut falls.
    std::string text = data(0, 16) + segment(0x1000) + data(0xFFF8, 16) +
                       rec(0, 0x40, {7, 7}, 3) + "\n\n" + linear(0x0800) +
                       data(0x10, 8) + data(0x10, 8) + rec(9, 0, {}) +
                       ":1000\n" + rec(3, 0, {0, 0, 1, 0}) + end_record +
                       data(0x100, 2) + std::string(700, 'F') + "\r\n" +
                       linear(0x0900) + data(0, 4);
    // And a text that a token without a length field ends after its end
    // record (found by the fuzzer): no record after the end in any range.
    for (const std::string &t :
         {text, data(0, 16) + end_record + data(16, 4) + "\r0"}) {
        const image_map front = map_of(t);
        // The JSON and the fault texts are compared together. The fault texts name record and line
        // numbers, which a range cannot know from its own bytes, so they show whether the ranges
        // were joined with the right counts.
        const std::string whole =
            map_json({"x", &front, 0, {}, 90}) + faults_of(front);
        for (unsigned ranges = 2; ranges <= t.size(); ranges += 1) {
            image_map m = map_of(t, ranges);
            ASSERT_EQ(map_json({"x", &m, 0, {}, 90}) + faults_of(m), whole)
                << ranges;
        }
    }
}

// Random texts, trouble included (0x1A, tokens without a length field):
// the same map in ranges on threads, and the sum of the length fields to
// the byte (digits of either case; murvelin's own count is upper case).
TEST(map, random_texts_in_ranges_on_threads)
{
    // A fixed seed, and mt19937 gives the same numbers with any standard library, so the round
    // printed on failure can be run again.
    std::mt19937 rng(29);
    for (int round = 0; round < 40; ++round) {
        std::string text = random_text(rng, 80, 6);
        temp_file f(text);
        image_map front, m;
        int err = 0;
        ASSERT_TRUE(map_in_ranges(f.fp, text.size(), 1, 1, front, err));
        // A second count made from the text itself. Without it, the comparisons below would only
        // show that the ranges agree with the front-to-back map, not that this map is right.
        reference_result c = reference_count(text, true);
        ASSERT_EQ(front.total, c.total) << round;
        ASSERT_EQ(front.stop_record, c.stop_token) << round;
        ASSERT_EQ(front.records, c.tokens) << round;
        const std::string whole = map_json({"x", &front, 0, {}, 90});
        for (unsigned ranges : {2u, 3u, 7u, 16u, 64u}) {
            // m still holds the map of the previous pass, so the result matches only if the call
            // replaces what it finds there.
            ASSERT_TRUE(map_in_ranges(f.fp, text.size(), 4, ranges, m, err));
            ASSERT_EQ(map_json({"x", &m, 0, {}, 90}), whole)
                << round << " " << ranges;
        }
    }
}

// Random sound images (linear and segment bases, data before the first
// base, records of either case, gaps): the bytes loaded in ranges on
// threads, in whatever order the records come, are the ones written, as
// loaded front to back.
TEST(map, images_loaded_in_ranges_on_threads)
{
    std::mt19937 rng(31);
    for (int round = 0; round < 30; ++round) {
        // The expected image: the absolute address of each written byte and its value.
        std::map<std::uint64_t, unsigned> wrote;
        std::string text;
        // The next free absolute address. It never goes back, so no two records overlap and the
        // map must come out without faults.
        std::uint64_t at = rng() % 0x300;
        bool segmented = round % 3 == 2;
        unsigned base = 0;
        for (int r = 0; r < 150; ++r) {
            // A new base, above what was written: a segment where the
            // data goes on (up to 1 MiB), a linear base 64 KiB further.
            if (segmented && rng() % 8 == 0 && at < 0xF0000) {
                // A segment base is a multiple of 16, so the address is rounded up to one: 0x123
                // with a random 5 gives 0x137, then 0x130, and the base is 0x13. The limit of
                // 0xF0000 above keeps the base within its 16 bits.
                at = (at + rng() % 0x100 + 15) & ~std::uint64_t{0xF};
                base = static_cast<unsigned>(at >> 4);
                text += segment(base);
            } else if (!segmented && rng() % 8 == 0) {
                // At least one 64 KiB block further, so the new address lies above the old one
                // whatever the random part is: from 0x1FFF0 the base becomes 2, 3 or 4.
                base = static_cast<unsigned>((at >> 16) + 1 + rng() % 3);
                text += linear(base);
                at = (std::uint64_t{base} << 16) + rng() % 0x100;
            }
            // The address field is what remains after the base: at 0x20010 with the linear base 2
            // it is 0x10. With no base yet, base is 0 and the field is the address itself.
            std::uint64_t in = segmented ? at - std::uint64_t{base} * 16
                                         : at - (std::uint64_t{base} << 16);
            unsigned n = 1 + rng() % 32;
            // A record over the end of the 64 KiB would wrap and land elsewhere than wrote says.
            // Skipping leaves the address as it is, so records may be skipped until a new base
            // comes.
            if (in + n > 0xFFFF)
                continue;
            std::vector<unsigned> bytes;
            for (unsigned k = 0; k < n; ++k) {
                bytes.push_back(rng() % 256);
                wrote[at + k] = bytes.back();
            }
            std::string one = rec(0, static_cast<unsigned>(in), bytes);
            // Odd rounds are written in lower-case digits; the colon and the line end are not
            // changed by tolower.
            if (round % 2 == 1)
                for (char &c : one)
                    c = static_cast<char>(std::tolower(c));
            text += one;
            // About one record in four is followed by a gap of 0 to 39 bytes; the others touch
            // their successor unless a new base comes between.
            at += n + (rng() % 4 == 0 ? rng() % 40 : 0);
        }
        text += end_record;
        temp_file f(text);
        image_map m;
        int err = 0;
        // The map has to come first: load_image_in_ranges takes it, and the bytes it returns are
        // laid out by its segments.
        ASSERT_TRUE(map_in_ranges(f.fp, text.size(), 1, 1, m, err));
        ASSERT_EQ(m.faults_total, 0U) << faults_of(m);
        std::vector<segment_bytes> front, ranged;
        ASSERT_TRUE(
            load_image_in_ranges(f.fp, text.size(), 1, 1, m, front, err));
        // front[g] belongs to m.segments[g] and is indexed from that segment's start. Only
        // addresses in wrote are picked up, so equality means that each written byte lies in a
        // segment and has the value written.
        std::map<std::uint64_t, unsigned> read;
        for (std::size_t g = 0; g < m.segments.size(); ++g)
            for (std::uint64_t a = m.segments[g].start; a < m.segments[g].end;
                 ++a)
                if (wrote.count(a) != 0)
                    read[a] = front[g][a - m.segments[g].start];
        ASSERT_EQ(read, wrote) << round;
        for (unsigned ranges : {2u, 3u, 7u, 16u, 64u, 300u}) {
            ASSERT_TRUE(load_image_in_ranges(f.fp, text.size(), 4, ranges, m,
                                             ranged, err));
            ASSERT_EQ(ranged, front) << round << " " << ranges;
        }
    }
}

// Both bounds are inclusive, K is 1024, and a region without addresses is a mere budget. Refused
// are a start above the end, a missing end, an empty name or one with a space, an address beyond
// 32 bits and a maximum of 0.
TEST(regions, read_from_the_command_line)
{
    struct {
        const char *text;
        bool ok, budget_only;
        std::uint64_t start, end, max;
    } cases[] = {
        {"boot=0x7000-0x7FFF:4K", true, false, 0x7000, 0x7FFF, 4096},
        {"app=0-28671", true, false, 0, 28671, 0},
        {"flash:32K", true, true, 0, 0, 32768},
        {"x=0x10-0x0F", false, false, 0, 0, 0},
        {"x=0x10", false, false, 0, 0, 0},
        {"=0-1", false, false, 0, 0, 0},
        {"a b=0-1", false, false, 0, 0, 0},
        {"x=0-0x100000000", false, false, 0, 0, 0},
        {"x=0-1:0", false, false, 0, 0, 0},
        {"flash", false, true, 0, 0, 0},
    };
    for (const auto &c : cases) {
        region r;
        bool budget_only = false;
        const char *what = nullptr;
        EXPECT_EQ(read_region(c.text, r, budget_only, what), c.ok) << c.text;
        // After a refusal only the return value counts; the region and budget_only are not looked
        // at.
        if (!c.ok)
            continue;
        EXPECT_EQ(budget_only, c.budget_only) << c.text;
        EXPECT_EQ(r.start, c.start) << c.text;
        EXPECT_EQ(r.end, c.end) << c.text;
        // 0 can stand for "no maximum" here because a maximum of 0 is refused.
        EXPECT_EQ(r.max.value_or(0), c.max) << c.text;
    }
}

// The run's language for one test, German again after it.
struct speaking {
    explicit speaking(language l) { speak(l); }
    // Runs at the end of the scope, also when a fatal assertion leaves the test early. It sets
    // German outright and not the language found before, so one object inside the scope of another
    // would end the outer one's language too.
    ~speaking() { speak(language::de); }
};

// Why a region is refused, in either language.
TEST(regions, why_a_region_is_refused)
{
    const struct {
        const char *text, *de, *en;
    } cases[] = {
        {"a b=0-1", "Name aus Buchstaben, Ziffern, _ und -",
         "a name of letters, digits, _ and -"},
        {"x=0-1:viel", "MAX wie bei --max", "MAX as --max takes it"},
        {"x=0x10-0x0F",
         "VON-BIS, Adressen dezimal oder 0x, VON nicht ueber BIS",
         "FROM-TO, addresses decimal or 0x, FROM not above TO"},
    };
    for (language l : {language::de, language::en}) {
        // Must stand before read_region is called, as the reason is worded in the language in
        // force at that moment.
        speaking in(l);
        for (const auto &c : cases) {
            region r;
            bool budget_only = false;
            const char *what = nullptr;
            EXPECT_FALSE(read_region(c.text, r, budget_only, what));
            EXPECT_STREQ(what, l == language::de ? c.de : c.en) << c.text;
        }
    }
}

// Uses come in the order the regions were given, not by address: boot is use[0] although app lies
// below it. app=0-0x6FFF includes both ends and so has 0x7000 bytes.
TEST(regions, data_within_and_outside)
{
    image_map m =
        map_of(data(0, 16) + data(0x7000, 16) + data(0x9000, 4) + end_record);
    std::vector<region> all;
    const char *bad = nullptr;
    ASSERT_TRUE(regions_of(nullptr, {"boot=0x7000-0x7FFF:4K", "app=0-0x6FFF"},
                           all, bad));
    std::vector<region_use> use = use_of(m, all);
    EXPECT_EQ(use[0].bytes, 16u);
    EXPECT_EQ(use[0].budget, 4096u);
    EXPECT_EQ(use[1].bytes, 16u);
    EXPECT_EQ(use[1].budget, 0x7000u); // no max: the region's size
    std::vector<map_segment> out = outside_of(m, all);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].start, 0x9000u);
    // The end is inclusive here, unlike in m.segments, although both are map_segment: four bytes
    // from 0x9000 end at 0x9003, where the map itself has 0x9004.
    EXPECT_EQ(out[0].end, 0x9003u);
    // A budget without addresses is refused with nullptr as the first argument and accepted with
    // "avr". The list was still in use from above, and all[0] is now flash, not boot, so the call
    // does not append to what it finds.
    EXPECT_FALSE(regions_of(nullptr, {"flash:32K"}, all, bad));
    EXPECT_TRUE(regions_of("avr", {"flash:32K"}, all, bad));
    EXPECT_EQ(all[0].max.value_or(0), 32768u);
}

} // namespace
