#include "stack/stack_bound.h"

#include <algorithm>
#include <limits>

namespace murvelin {

namespace {

constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t none = static_cast<std::size_t>(-1);

std::uint64_t add(std::uint64_t a, std::uint64_t b)
{
    return a > most - b ? most : a + b;
}

std::uint64_t times(std::uint64_t a, std::uint64_t b)
{
    return b != 0 && a > most / b ? most : a * b;
}

// '*' any run, '?' one character; iterative, linear in practice.
bool glob(std::string_view p, std::string_view s)
{
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t star = std::string_view::npos;
    std::size_t mark = 0;
    while (j < s.size()) {
        if (i < p.size() && (p[i] == '?' || p[i] == s[j])) {
            ++i;
            ++j;
        } else if (i < p.size() && p[i] == '*') {
            star = i++;
            mark = j;
        } else if (star != std::string_view::npos) {
            i = star + 1;
            j = ++mark;
        } else
            return false;
    }
    while (i < p.size() && p[i] == '*')
        ++i;
    return i == p.size();
}

std::string_view base_name(std::string_view path)
{
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The calls of each function, by caller: offsets into one array.
struct adjacency {
    std::vector<std::size_t> first; // fns + 1
    std::vector<stack_call> calls;
};

adjacency calls_by_caller(std::size_t n, const std::vector<stack_call> &all)
{
    adjacency a;
    a.first.assign(n + 1, 0);
    for (const stack_call &c : all)
        if (c.from < n && c.to < n)
            ++a.first[c.from + 1];
    for (std::size_t i = 0; i < n; ++i)
        a.first[i + 1] += a.first[i];
    a.calls.resize(a.first[n]);
    std::vector<std::size_t> at(a.first.begin(), a.first.end() - 1);
    for (const stack_call &c : all)
        if (c.from < n && c.to < n)
            a.calls[at[c.from]++] = c;
    return a;
}

// Tarjan's components without recursion: comp of each function; the
// components numbered in the order they close, callees before callers.
std::vector<std::size_t> components(const adjacency &a, std::size_t &count)
{
    std::size_t n = a.first.size() - 1;
    std::vector<std::size_t> index(n, none);
    std::vector<std::size_t> low(n, 0);
    std::vector<std::size_t> comp(n, none);
    std::vector<std::size_t> stack;
    std::vector<std::size_t> work; // work: (node, next edge) pairs
    std::vector<char> on(n, 0);
    std::size_t next = 0;
    count = 0;
    for (std::size_t s = 0; s < n; ++s) {
        if (index[s] != none)
            continue;
        work.push_back(s);
        work.push_back(a.first[s]);
        index[s] = low[s] = next++;
        stack.push_back(s);
        on[s] = 1;
        while (!work.empty()) {
            std::size_t v = work[work.size() - 2];
            std::size_t &e = work.back();
            if (e < a.first[v + 1]) {
                std::size_t w = a.calls[e++].to;
                if (index[w] == none) {
                    index[w] = low[w] = next++;
                    stack.push_back(w);
                    on[w] = 1;
                    work.push_back(w);
                    work.push_back(a.first[w]);
                } else if (on[w] != 0)
                    low[v] = std::min(low[v], index[w]);
                continue;
            }
            if (low[v] == index[v]) {
                std::size_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    on[w] = 0;
                    comp[w] = count;
                } while (w != v);
                ++count;
            }
            work.resize(work.size() - 2);
            if (!work.empty()) {
                std::size_t u = work[work.size() - 2];
                low[u] = std::min(low[u], low[v]);
            }
        }
    }
    return comp;
}

// A function's frame after the notes: its bytes, and whether it is sure.
struct own_frame {
    std::uint64_t bytes = 0;
    frame_from from = frame_from::none;
    bool sure = true;
    reason_kind why = reason_kind::unknown;
};

} // namespace

std::vector<std::size_t> matching(const stack_program &p,
                                  std::string_view pattern)
{
    std::vector<std::size_t> out;
    std::size_t colon = pattern.rfind(':');
    // "main.c:init", but not "motor::drehzahl".
    bool filed = colon != std::string_view::npos && colon > 0 &&
                 pattern[colon - 1] != ':' &&
                 (colon + 1 == pattern.size() || pattern[colon + 1] != ':');
    for (std::size_t i = 0; i < p.fns.size(); ++i) {
        const stack_fn &f = p.fns[i];
        bool hit =
            filed ? !f.file.empty() &&
                        glob(pattern.substr(0, colon), base_name(f.file)) &&
                        glob(pattern.substr(colon + 1), f.name)
                  : glob(pattern, f.name);
        if (hit)
            out.push_back(i);
    }
    return out;
}

std::vector<root_bound> bound_stack(const stack_program &p,
                                    const stack_notes &notes)
{
    const std::size_t n = p.fns.size();
    std::vector<stack_call> all = p.calls;
    for (auto [from, to] : notes.indirect)
        all.push_back({from, to, false});
    adjacency a = calls_by_caller(n, all);

    // The frames, the notes applied.
    std::vector<own_frame> own(n);
    std::vector<char> resolved(n, 0);
    std::vector<std::uint64_t> depth(n, 0);
    std::vector<std::uint64_t> dyn(n, most);
    std::vector<std::uint64_t> given(n, most);
    for (auto [f, d] : notes.depth)
        if (f < n)
            depth[f] = d;
    for (auto [f, b] : notes.dynamic)
        if (f < n)
            dyn[f] = b;
    for (auto [f, b] : notes.frames)
        if (f < n)
            given[f] = b;
    for (auto [from, to] : notes.indirect)
        if (from < n && to < n)
            resolved[from] = 1;
    for (std::size_t i = 0; i < n; ++i) {
        const stack_fn &f = p.fns[i];
        own_frame &o = own[i];
        o.bytes = f.frame;
        o.from = f.from;
        if (given[i] != most) {
            o.bytes = given[i];
            o.from = frame_from::target;
        } else if (f.from == frame_from::none) {
            o.bytes = 0;
            o.sure = false;
            o.why = reason_kind::unknown;
        } else if (f.kind == frame_kind::dynamic) {
            if (dyn[i] != most) {
                o.bytes = dyn[i];
                o.from = frame_from::target;
            } else {
                o.sure = false;
                o.why = reason_kind::dynamic;
            }
        }
    }

    std::size_t count = 0;
    std::vector<std::size_t> comp = components(a, count);
    // The members of each component, and whether it is a recursion.
    std::vector<std::size_t> first(count + 1, 0);
    std::vector<std::size_t> members(n);
    for (std::size_t i = 0; i < n; ++i)
        ++first[comp[i] + 1];
    for (std::size_t c = 0; c < count; ++c)
        first[c + 1] += first[c];
    {
        std::vector<std::size_t> at(first.begin(), first.end() - 1);
        for (std::size_t i = 0; i < n; ++i)
            members[at[comp[i]]++] = i;
    }
    std::vector<char> cyclic(count, 0);
    for (std::size_t c = 0; c < count; ++c)
        if (first[c + 1] - first[c] > 1)
            cyclic[c] = 1;
    for (const stack_call &c : a.calls)
        if (c.from == c.to)
            cyclic[comp[c.from]] = 1;

    // Per component, callees first: the worst bytes of each member, and
    // whether each is certain; next: the call its deepest path takes.
    std::vector<std::uint64_t> worst(n, 0);
    std::vector<char> sure(n, 1);
    std::vector<char> self_sure(count, 1);
    std::vector<std::size_t> next(n, none);
    std::vector<std::size_t> via(n, none); // via: exit member
    std::vector<char> next_tail(n, 0);
    for (std::size_t c = 0; c < count; ++c) {
        if (cyclic[c] == 0) {
            std::size_t f = members[first[c]];
            std::uint64_t best = own[f].bytes;
            bool ok = own[f].sure && (!p.fns[f].indirect || (resolved[f] != 0));
            self_sure[c] = static_cast<char>(ok);
            for (std::size_t e = a.first[f]; e < a.first[f + 1]; ++e) {
                const stack_call &k = a.calls[e];
                std::uint64_t w =
                    k.tail ? worst[k.to] : add(own[f].bytes, worst[k.to]);
                ok = ok && (sure[k.to] != 0);
                if (w > best || (w == best && next[f] == none)) {
                    best = w;
                    next[f] = k.to;
                    next_tail[f] = static_cast<char>(k.tail);
                }
            }
            worst[f] = best;
            sure[f] = static_cast<char>(ok);
            continue;
        }
        // A recursion: each member's frame as often as declared, then the
        // deepest call out of it from any member. A tail call out of it
        // keeps the frames of the other members: counted as a call.
        std::uint64_t cost = 0;
        bool ok = true;
        for (std::size_t m = first[c]; m < first[c + 1]; ++m) {
            std::size_t f = members[m];
            ok = ok && own[f].sure &&
                 (!p.fns[f].indirect || (resolved[f] != 0)) && depth[f] != 0;
            cost = add(cost, times(own[f].bytes,
                                   std::max<std::uint64_t>(depth[f], 1)));
        }
        self_sure[c] = static_cast<char>(ok);
        std::uint64_t out = 0;
        std::size_t out_to = none;
        std::size_t out_from = none;
        for (std::size_t m = first[c]; m < first[c + 1]; ++m) {
            std::size_t f = members[m];
            for (std::size_t e = a.first[f]; e < a.first[f + 1]; ++e) {
                std::size_t to = a.calls[e].to;
                if (comp[to] == c)
                    continue;
                ok = ok && (sure[to] != 0);
                if (worst[to] > out || out_to == none) {
                    out = std::max(out, worst[to]);
                    out_to = to;
                    out_from = f;
                }
            }
        }
        for (std::size_t m = first[c]; m < first[c + 1]; ++m) {
            std::size_t f = members[m];
            worst[f] = add(cost, out);
            sure[f] = static_cast<char>(ok);
            next[f] = out_to;
            via[f] = out_from == f ? none : out_from;
        }
    }

    // The roots: no caller outside their component (one per component),
    // then those declared.
    std::vector<char> called(count, 0);
    std::vector<char> taken(n, 0);
    for (const stack_call &k : a.calls)
        if (comp[k.from] != comp[k.to])
            called[comp[k.to]] = 1;
    std::vector<std::size_t> roots;
    for (std::size_t c = 0; c < count; ++c)
        if (called[c] == 0) {
            std::size_t f = members[first[c]];
            for (std::size_t m = first[c]; m < first[c + 1]; ++m)
                f = std::min(f, members[m]);
            roots.push_back(f);
            taken[f] = 1;
        }
    std::sort(roots.begin(), roots.end());
    for (std::size_t f : notes.roots)
        if (f < n && (taken[f] == 0)) {
            roots.push_back(f);
            taken[f] = 1;
        }

    std::vector<root_bound> out;
    std::vector<std::size_t> seen(count, none);
    std::vector<std::size_t> todo;
    for (std::size_t r = 0; r < roots.size(); ++r) {
        root_bound b;
        b.fn = roots[r];
        b.bytes = worst[b.fn];
        b.certain = (sure[b.fn] != 0);
        bool tail = false;
        for (std::size_t f = b.fn; f != none;) {
            b.path.push_back({f, own[f].bytes, own[f].from, tail});
            if (via[f] != none)
                b.path.push_back(
                    {via[f], own[via[f]].bytes, own[via[f]].from, false});
            tail = (next_tail[f] != 0);
            // Components only go down: the path ends.
            f = next[f];
        }
        if (!b.certain) {
            // Every component the root reaches that is unsure of itself.
            todo.assign(1, b.fn);
            seen[comp[b.fn]] = r;
            while (!todo.empty()) {
                std::size_t c = comp[todo.back()];
                todo.pop_back();
                for (std::size_t m = first[c]; m < first[c + 1]; ++m) {
                    std::size_t f = members[m];
                    if (self_sure[c] == 0) {
                        if (!own[f].sure)
                            b.reasons.push_back({own[f].why, f, {}, {}});
                        if (p.fns[f].indirect && (resolved[f] == 0))
                            b.reasons.push_back({reason_kind::indirect,
                                                 f,
                                                 p.fns[f].indirect_where,
                                                 {}});
                    }
                    for (std::size_t e = a.first[f]; e < a.first[f + 1]; ++e) {
                        std::size_t to = a.calls[e].to;
                        if (seen[comp[to]] != r && (sure[to] == 0)) {
                            seen[comp[to]] = r;
                            todo.push_back(to);
                        }
                    }
                }
                if ((cyclic[c] != 0) && (self_sure[c] == 0)) {
                    bool counted = true;
                    for (std::size_t m = first[c]; m < first[c + 1]; ++m)
                        counted = counted && depth[members[m]] != 0;
                    if (!counted) {
                        stack_reason why{
                            reason_kind::recursion, members[first[c]], {}, {}};
                        for (std::size_t m = first[c]; m < first[c + 1]; ++m)
                            why.cycle.push_back(members[m]);
                        std::sort(why.cycle.begin(), why.cycle.end());
                        why.fn = why.cycle.front();
                        b.reasons.push_back(std::move(why));
                    }
                }
            }
            std::sort(b.reasons.begin(), b.reasons.end(),
                      [](const stack_reason &x, const stack_reason &y) {
                          return x.fn != y.fn ? x.fn < y.fn : x.kind < y.kind;
                      });
        }
        out.push_back(std::move(b));
    }
    return out;
}

} // namespace murvelin
