// The escaping of each output format on names in memory: what a name may
// hold (any bytes) never changes what a report says.
#include "verlauf/render/escape.h"

#include <gtest/gtest.h>

using namespace murvelin;

namespace {

// U+FFFD as its three UTF-8 bytes. The expectations join it with + because a hex escape in a
// literal runs on over following hex digits, so "\xBD" and a "c" cannot share one literal.
const std::string fffd = "\xEF\xBF\xBD";

TEST(escape, every_format)
{
    const struct {
        std::string name, clean, json, markdown, csv;
    } cases[] = {
        {"fw", "fw", "\"fw\"", "fw", "fw"},
        {"a\"b\\c", "a\"b\\c", "\"a\\\"b\\\\c\"", "a\\\"b\\\\c",
         "\"a\"\"b\\c\""},
        {"x\ty\x7f", "x" + fffd + "y" + fffd, "\"x\\u0009y\x7f\"",
         "x" + fffd + "y" + fffd, "x" + fffd + "y" + fffd},
        {"\xff-", fffd + "-", "\"\\ufffd-\"", fffd + "\\-", fffd + "-"},
        {"[a](b)<i>&", "[a](b)<i>&", "\"[a](b)<i>&\"",
         "\\[a\\]\\(b\\)&lt;i&gt;&amp;", "[a](b)<i>&"},
        {"a,b", "a,b", "\"a,b\"", "a\\,b", "\"a,b\""},
        {"\xD0\x9F\xCE\xB1\xE6\xBC\xA2", "\xD0\x9F\xCE\xB1\xE6\xBC\xA2",
         "\"\xD0\x9F\xCE\xB1\xE6\xBC\xA2\"", "\xD0\x9F\xCE\xB1\xE6\xBC\xA2",
         "\xD0\x9F\xCE\xB1\xE6\xBC\xA2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The four functions get the same raw name. Only json_quoted and csv_field add quotes of
        // their own.
        EXPECT_EQ(clean_text(c.name), c.clean);
        EXPECT_EQ(json_quoted(c.name), c.json);
        EXPECT_EQ(markdown_text(c.name), c.markdown);
        EXPECT_EQ(csv_field(c.name), c.csv);
    }
}

TEST(escape, xml_holds_only_what_xml_allows)
{
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    xml_text(out, "a<b>&\"c\x01\xEF\xBF\xBE\xff");
    std::fclose(out);
    // The last three bytes groups each become one U+FFFD: a control byte, U+FFFE (well-formed
    // UTF-8, but no XML character) and a lone 0xff. fclose has to come first, as text and size are
    // final only then.
    EXPECT_EQ(std::string(text, size),
              "a&lt;b&gt;&amp;&quot;c" + fffd + fffd + fffd);
    std::free(text);
}

} // namespace
