/*
 * Turns a target's figures and the rules into a status, and names targets and statuses for
 * reports. judge fills in the budget, the growth limit, the significance and the state; budgeted,
 * at_least and grew_too_much do its arithmetic. summarize only counts what the states say, so it
 * has to run after judge and after forgive_growth, which may still change a state.
 */
#include "verlauf/judge/compare.h"

#include "platform/platform.h"
#include "verlauf/judge/change.h"
#include "words/words.h"

namespace murvelin {

std::string file_name(const std::string &path)
{
    std::size_t from = path.size();
    while (from > 0 && !is_separator(path[from - 1]))
        --from;
    return path.substr(from);
}

std::size_t log_ending(const std::string &name)
{
    // The longer ending is tried first: "fw.groesse.log" also ends in ".log" and would leave
    // "fw.groesse". A name that is nothing but an ending is kept whole.
    for (const char *ending : {".groesse.log", ".log"}) {
        std::string e = ending;
        if (name.size() > e.size() &&
            name.compare(name.size() - e.size(), e.size(), e) == 0)
            return e.size();
    }
    return 0;
}

std::string shown_target(const std::string &name)
{
    std::string ending = std::string(".") + ram_region;
    if (name.size() > ending.size() &&
        name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
        return format<word::cmp_ram_static>(
            name.substr(0, name.size() - ending.size()).c_str());
    return name;
}

std::string target_name(const std::string &log_name)
{
    std::string name = file_name(log_name);
    return name.substr(0, name.size() - log_ending(name));
}

namespace {

__extension__ using wide = unsigned __int128;

// Whether d bytes are at least share thousandths of a percent of base.
bool at_least(std::uint64_t d, std::uint64_t share, std::uint64_t base)
{
    // Multiplied out in 128 bits, so nothing is rounded or overflows: with share 500 and base
    // 100000, d = 500 just passes, as 50000000 on both sides.
    return wide{d} * 100000 >= wide{share} * base;
}

bool grew_too_much(const target &t, const growth_limit &g)
{
    // Needs both totals set. Leaving here also keeps the subtraction below from wrapping.
    if (*t.after <= *t.before)
        return false;
    std::uint64_t d = *t.after - *t.before;
    // Growth of exactly the limit is allowed: at value 1000 (1 %) and 10000 before, 100 bytes pass
    // and 101 do not. From a base of 0, a percent limit is exceeded by any growth.
    return g.percent ? wide{d} * 100000 > wide{g.value} * *t.before
                     : d > g.value;
}

} // namespace

void judge(target &t, const compare_rules &r)
{
    t.max = r.max;
    t.growth = r.growth;
    // A target's own maximum replaces the general one; of several for one name the last holds.
    for (const auto &m : r.target_max)
        if (m.first == t.name)
            t.max = m.second;
    // Without a total after there is nothing to hold against budget or limit, and the code below
    // reads *t.after unchecked.
    if (!t.after) {
        t.state = t.before ? status::removed : status::new_target;
        t.significant = t.before.has_value();
        return;
    }
    if (!t.before) {
        t.significant = true;
    } else {
        change c = difference(*t.before, *t.after);
        // The test for 0 is needed: against a base of 0, no change at all would pass at_least.
        t.significant =
            c.bytes != 0 && at_least(c.bytes, r.significant, *t.before);
    }
    // The first test that holds decides. Growth over its limit but within t.accepted fails the
    // growth test and goes on, so a budget warning still comes before accepted.
    if (t.image_faulty)
        t.state = status::image_fault;
    else if (t.max && budgeted(t) > *t.max)
        t.state = status::over_max;
    else if (t.before && r.growth && grew_too_much(t, *r.growth) &&
             *t.after - *t.before > t.accepted)
        t.state = status::growth_exceeded;
    else if (t.max && at_warning(budgeted(t), *t.max, r.warn))
        t.state = status::warning;
    else if (!t.before)
        t.state = status::new_target;
    else if (r.growth && grew_too_much(t, *r.growth))
        t.state = status::accepted;
    else
        t.state = status::ok;
}

status budget_state(std::uint64_t total,
                    const std::optional<std::uint64_t> &max, unsigned warn)
{
    // A total equal to its maximum is not over it, but warns for any warn up to 100.
    if (max && total > *max)
        return status::over_max;
    if (max && at_warning(total, *max, warn))
        return status::warning;
    return status::ok;
}

std::uint64_t budgeted(const target &t)
{
    std::uint64_t used = t.after.value_or(0);
    // A sum past the type's range is over any budget.
    return used > UINT64_MAX - t.reserved ? UINT64_MAX : used + t.reserved;
}

bool failed(status s)
{
    return s == status::over_max || s == status::growth_exceeded ||
           s == status::image_fault;
}

report_summary summarize(const std::vector<target> &targets)
{
    report_summary s;
    for (const target &t : targets) {
        ++s.targets;
        s.failed += failed(t.state) ? 1 : 0;
        s.warned += t.state == status::warning ? 1 : 0;
        s.changed += t.significant ? 1 : 0;
    }
    return s;
}

namespace {

// The names of the statuses, in the order of the enumeration.
const struct {
    word text;
    const char *name;
} status_names[] = {
    {word::cmp_over_max, "over_max"},
    {word::cmp_growth_exceeded, "growth_exceeded"},
    {word::cmp_image_fault, "image_fault"},
    {word::cmp_warning, "warning"},
    {word::cmp_new, "new"},
    {word::accept_ok, "accepted"},
    {word::cmp_ok, "ok"},
    {word::cmp_removed, "removed"},
};

} // namespace

const char *status_text(status s)
{
    // The value is the row's index (warning is 3), so a status added to the enumeration needs its
    // row at the same place.
    return text(status_names[static_cast<int>(s)].text).data();
}

const char *status_word(status s)
{
    return status_names[static_cast<int>(s)].name;
}

std::string byte_count(std::uint64_t n)
{
    std::string digits = std::to_string(n);
    return n == 1 ? format<word::cmp_byte>(digits.c_str())
                  : format<word::cmp_bytes>(digits.c_str());
}

} // namespace murvelin
