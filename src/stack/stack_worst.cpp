#include "stack/stack_worst.h"

namespace murvelin {

namespace {

bool ends_with(const std::string &s, const char *end)
{
    std::size_t n = std::char_traits<char>::length(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

} // namespace

bool is_handler(const std::string &name, std::uint16_t machine)
{
    if (machine == 83)
        return name.rfind("__vector_", 0) == 0 && name != "__vector_0";
    return name != "Reset_Handler" &&
           (ends_with(name, "_Handler") || ends_with(name, "_IRQHandler"));
}

std::uint64_t exception_frame(std::uint16_t machine)
{
    return machine == 40 ? 36 : 0;
}

stack_worst worst_of(const stack_program &p,
                     const std::vector<root_bound> &roots,
                     std::uint16_t machine, std::uint64_t frame)
{
    stack_worst w;
    w.exception_frame = frame;
    bool certain = true;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const root_bound &b = roots[i];
        bool handler = is_handler(p.fns[b.fn].name, machine);
        bool &has = handler ? w.has_handler : w.has_entry;
        std::size_t &at = handler ? w.handler : w.entry;
        certain = certain && b.certain;
        if (!has || b.bytes > roots[at].bytes) {
            has = true;
            at = i;
        }
    }
    if (!certain || (!w.has_entry && !w.has_handler))
        return w;
    std::uint64_t sum = w.has_entry ? roots[w.entry].bytes : 0;
    if (w.has_handler)
        sum += roots[w.handler].bytes + w.exception_frame;
    w.bytes = sum;
    return w;
}

} // namespace murvelin
