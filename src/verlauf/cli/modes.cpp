#include "verlauf/cli/modes.h"

namespace murvelin {

namespace {

constexpr std::array<mode, mode_count> kModes = mode_table();

} // namespace

const mode &pick_mode(const options &o)
{
    for (const mode &m : kModes)
        if (m.picks(o))
            return m;
    return kModes[mode_count - 1];
}

} // namespace murvelin
