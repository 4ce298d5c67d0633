// The message table: the checks the build makes of every text, tried on
// formats where they must refuse, and the table itself read at run time.
#include "words/words.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <string>

namespace murvelin {
namespace {

TEST(words, arguments_fit_the_conversions_or_not)
{
    // What the compiler's format check would say of each call.
    EXPECT_TRUE(fits<>("keine Zeile\n"));
    EXPECT_TRUE(fits<>("100 %% belegt"));
    EXPECT_TRUE((fits<const char *, std::uint64_t>("%s: %" PRIu64 " Bytes")));
    EXPECT_TRUE((fits<char *, unsigned>("%s:%u")));
    EXPECT_TRUE((fits<int, const char *>("%.*s")));
    EXPECT_TRUE((fits<int, int, double>("%*.*f")));
    EXPECT_TRUE((fits<std::size_t>("%zu")));
    EXPECT_TRUE((fits<int>("%-8d|")));
    EXPECT_TRUE((fits<char>("%c")));

    EXPECT_FALSE((fits<const char *>("%s %s")));   // too few
    EXPECT_FALSE((fits<const char *, int>("%s"))); // too many
    EXPECT_FALSE((fits<std::uint64_t>("%u")));     // too wide
    EXPECT_FALSE((fits<unsigned>("%" PRIu64)));    // too narrow
    EXPECT_FALSE((fits<int>("%s")));               // a number as text
    EXPECT_FALSE((fits<std::string>("%s")));       // not a C string
    EXPECT_FALSE((fits<const char *>("%.*s")));    // the precision
    EXPECT_FALSE((fits<double>("%n")));            // never written
    EXPECT_FALSE((fits<int>("50 %")));             // a lone percent
}

TEST(words, every_text_in_both_languages)
{
    for (std::size_t i = 0; i < word_count; ++i) {
        word k = static_cast<word>(i);
        std::string_view de = text(k, language::de);
        std::string_view en = text(k, language::en);
        SCOPED_TRACE("key " + std::to_string(i) + ": " + std::string(de));
        EXPECT_FALSE(de.empty());
        EXPECT_FALSE(en.empty());
        // NUL-terminated, as printf and C strings take them.
        EXPECT_EQ(de.data()[de.size()], '\0');
        EXPECT_EQ(en.data()[en.size()], '\0');
        // A text that ends (or begins) a line in one language does so in
        // the other: the next text goes on where it would.
        EXPECT_EQ(de.back() == '\n', en.back() == '\n') << en;
        EXPECT_EQ(de.front() == '\n', en.front() == '\n') << en;
    }
}

TEST(words, the_run_speaks_german_until_told)
{
    EXPECT_EQ(spoken(), language::de);
    EXPECT_EQ(text(word::decimal_point), ",");
    speak(language::en);
    speak_default(language::de); // a target file's wish comes second
    EXPECT_EQ(text(word::decimal_point), ".");
    speak(language::de);
    EXPECT_EQ(text(word::cause_eacces), "Zugriff verweigert");

    language l = language::de;
    EXPECT_TRUE(language_of("en", l));
    EXPECT_EQ(l, language::en);
    for (const char *bad : {"", "EN", "english", "de ", "fr"})
        EXPECT_FALSE(language_of(bad, l)) << bad;
}

} // namespace
} // namespace murvelin
