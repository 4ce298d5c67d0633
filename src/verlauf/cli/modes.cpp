#include "verlauf/cli/modes.h"

namespace murvelin {

namespace {

constexpr std::array<mode, mode_count> kModes = mode_table();

// Each mode's text has a %s for each option that names it, and no other
// conversion: what mode_name() gives printf.
constexpr bool names_fit()
{
    for (const mode &m : kModes) {
        conversions c{words_de::table[static_cast<std::size_t>(m.name)]};
        for (const char *by : m.by)
            if (by != nullptr && c.next() != arg_kind::text)
                return false;
        if (c.next() != arg_kind::none)
            return false;
    }
    return true;
}

static_assert(names_fit(), "each mode's text names its options");

} // namespace

const mode &pick_mode(const options &o)
{
    for (const mode &m : kModes)
        if (m.picks(o))
            return m;
    return kModes[mode_count - 1];
}

std::string mode_name(const mode &m, const options &o)
{
    std::string a = m.by[0] != nullptr ? option_as(o, m.by[0]) : "";
    std::string b = m.by[1] != nullptr ? option_as(o, m.by[1]) : "";
    return format_list(text(m.name).data(), a.c_str(), b.c_str());
}

} // namespace murvelin
