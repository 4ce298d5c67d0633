#include "words/words.h"

#include <utility>

namespace murvelin {

namespace {

struct entry {
    word key;
    std::string_view text;
};

constexpr entry english[] = {
#define W(key, text) {word::key, text},
#include "words/en.inc"
#undef W
};

constexpr bool same_keys()
{
    if (sizeof english / sizeof english[0] != word_count)
        return false;
    for (std::size_t i = 0; i < word_count; ++i)
        if (static_cast<std::size_t>(english[i].key) != i)
            return false;
    return true;
}

static_assert(same_keys(), "the English table has the German keys, in order");

// Each conversion of a as in b, in the same order: the same text from '%'
// to its letter, so that one call's arguments fit both.
constexpr bool same_conversions(std::string_view a, std::string_view b)
{
    conversions x{a};
    conversions y{b};
    for (;;) {
        arg_kind p = x.next();
        arg_kind q = y.next();
        if (p != q || p == arg_kind::bad)
            return false;
        if (p == arg_kind::none)
            return true;
        if (x.stars == 0 && y.stars == 0 &&
            a.substr(x.start, x.length) != b.substr(y.start, y.length))
            return false;
    }
}

// The first key in [from, to) whose texts differ in their conversions,
// or to.
constexpr std::size_t first_unlike(std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (!same_conversions(words_de::table[i], english[i].text))
            return i;
    return to;
}

// The table checked a block of keys at a time: each block is one constant
// expression, within what a compiler evaluates of one.
constexpr std::size_t block = 32;

template <std::size_t from> struct alike_block {
    static constexpr std::size_t to =
        from + block < word_count ? from + block : word_count;
    static_assert(first_unlike(from, to) == to,
                  "each English text has the conversions of its German one");
    static constexpr bool ok = true;
};

template <std::size_t... i> constexpr bool all_alike(std::index_sequence<i...>)
{
    return (alike_block<i * block>::ok && ...);
}

static_assert(
    all_alike(std::make_index_sequence<(word_count + block - 1) / block>{}));

language chosen = language::de;
bool chosen_by_user = false;

} // namespace

void speak(language l)
{
    chosen = l;
    chosen_by_user = true;
}

void speak_default(language l)
{
    if (!chosen_by_user)
        chosen = l;
}

language spoken()
{
    return chosen;
}

std::string_view text(word k, language l)
{
    std::size_t i = static_cast<std::size_t>(k);
    return l == language::en ? english[i].text : words_de::table[i];
}

std::string_view text(word k)
{
    return text(k, chosen);
}

bool language_of(std::string_view name, language &out)
{
    if (name == "de")
        out = language::de;
    else if (name == "en")
        out = language::en;
    else
        return false;
    return true;
}

} // namespace murvelin
