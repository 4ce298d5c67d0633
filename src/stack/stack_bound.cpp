/*
 * Computes, for a program's call graph, the most stack each root function can use, the path that
 * reaches it, and why a figure is uncertain. bound_stack adds the calls given by the notes, sorts
 * calls by caller, settles frames, groups functions into components and bounds these callees
 * first. The steps share one graph and each relies on arrays filled by earlier ones, so their
 * order matters. Sums saturate instead of wrapping. Uncertainty climbs from callee to caller, and
 * reasons are gathered only for roots that are not certain.
 */
#include "stack/stack_bound.h"

#include <algorithm>
#include <limits>

namespace murvelin {

namespace {

constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t none = static_cast<std::size_t>(-1);

std::uint64_t add(std::uint64_t a, std::uint64_t b)
{
    // The test runs before the addition, because unsigned overflow would wrap a huge depth into a
    // small, plausible one. At the limit the sum stays at most.
    return a > most - b ? most : a + b;
}

std::uint64_t times(std::uint64_t a, std::uint64_t b)
{
    // The division tells whether a * b would overflow without forming the product; b is tested
    // first because it divides.
    return b != 0 && a > most / b ? most : a * b;
}

// '*' any run, '?' one character; iterative, linear in practice.
bool glob(std::string_view p, std::string_view s)
{
    // i walks the pattern and j the text; star is the last '*' met and mark the text position
    // where its run currently ends. On a mismatch the run grows by one and matching resumes behind
    // the star. With "a*bc" on "abbc", the first 'b' is tried, 'c' fails against the second 'b',
    // mark moves from 1 to 2, and the rest matches.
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
    // The text is used up here, so what remains of the pattern may only be stars, which match an
    // empty run.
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
    // The calls of f are calls[first[f]] up to, not including, calls[first[f + 1]]. The extra last
    // entry lets this hold for the last function too.
    std::vector<std::size_t> first; // fns + 1
    std::vector<stack_call> calls;
};

adjacency calls_by_caller(std::size_t n, const std::vector<stack_call> &all)
{
    adjacency a;
    a.first.assign(n + 1, 0);
    // Calls with an end outside the function list are dropped here, and the filling loop below
    // must apply the same test, or the counts and the slots would disagree.
    for (const stack_call &c : all)
        if (c.from < n && c.to < n)
            ++a.first[c.from + 1];
    // Running sums turn counts into offsets: with 2, 0 and 1 calls, first goes from 0, 2, 0, 1 to
    // 0, 2, 2, 3.
    for (std::size_t i = 0; i < n; ++i)
        a.first[i + 1] += a.first[i];
    a.calls.resize(a.first[n]);
    // The next free slot of each caller, a copy so that first keeps the starts. Calls of one
    // caller stay in their input order.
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
    // index is the order of first visit, none while unvisited; low is the smallest index known to
    // be reachable within the open component; on marks functions still on stack, whose component
    // is not closed.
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
                // The edge is advanced before anything is pushed: push_back may move work's
                // storage, and e refers into it.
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
            // v was the first of its component to be visited, so it and everything above it on the
            // stack form that component.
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
            // The finished function hands its low to the one that called it, as a return from
            // recursion would. Without this a cycle through deeper calls would fall apart into
            // single functions.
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

// What bound_stack works on: the calls by caller, the frames after the
// notes, the components and, per function, its worst bytes.
struct graph {
    // Only references to the program and the notes are kept, so both must outlive the graph.
    graph(const stack_program &q, const stack_notes &t) : p(q), notes(t) {}
    const stack_program &p;
    const stack_notes &notes;
    std::size_t n = 0;
    adjacency a;
    std::vector<own_frame> own;
    // Set for functions whose indirect calls the notes give targets for; one valid target is
    // enough.
    std::vector<char> resolved;
    // The declared recursion depth, where 0 means none was declared.
    std::vector<std::uint64_t> depth;
    std::size_t count = 0;
    std::vector<std::size_t> comp;
    std::vector<std::size_t> first;   // count + 1: offsets into members
    std::vector<std::size_t> members; // by component
    std::vector<char> cyclic;         // of each component
    // Bytes from entry into the function down, its own frame included.
    std::vector<std::uint64_t> worst;
    // sure covers the function and all it can reach, while self_sure covers only the component's
    // own frames, indirect calls and recursion depth.
    std::vector<char> sure;
    std::vector<char> self_sure; // of each component
    std::vector<std::size_t> next;
    std::vector<std::size_t> via; // via: exit member
    std::vector<char> next_tail;
};

// The frames, the notes applied.
void own_frames(graph &g)
{
    const std::size_t n = g.n;
    const stack_notes &notes = g.notes;
    g.own.assign(n, own_frame{});
    g.resolved.assign(n, 0);
    g.depth.assign(n, 0);
    // most stands for "no note" in both arrays, so that a note of 0 bytes still counts as one.
    std::vector<std::uint64_t> dyn(n, most);
    std::vector<std::uint64_t> given(n, most);
    for (auto [f, d] : notes.depth)
        if (f < n)
            g.depth[f] = d;
    for (auto [f, b] : notes.dynamic)
        if (f < n)
            dyn[f] = b;
    for (auto [f, b] : notes.frames)
        if (f < n)
            given[f] = b;
    for (auto [from, to] : notes.indirect)
        if (from < n && to < n)
            g.resolved[from] = 1;
    for (std::size_t i = 0; i < n; ++i) {
        const stack_fn &f = g.p.fns[i];
        own_frame &o = g.own[i];
        o.bytes = f.frame;
        o.from = f.from;
        // A frame from the notes wins over everything, even a missing or dynamic one, and stays
        // sure. A dynamic note is consulted only for a frame of kind dynamic; a bounded frame
        // counts as sure at its given size.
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
}

// The members of each component, and whether it is a recursion.
void group(graph &g)
{
    const std::size_t n = g.n;
    g.comp = components(g.a, g.count);
    const std::size_t count = g.count;
    g.first.assign(count + 1, 0);
    g.members.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        ++g.first[g.comp[i] + 1];
    for (std::size_t c = 0; c < count; ++c)
        g.first[c + 1] += g.first[c];
    // A counting sort by component, as in calls_by_caller. Functions are placed in rising order,
    // so the members of a component are too.
    std::vector<std::size_t> at(g.first.begin(), g.first.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
        g.members[at[g.comp[i]]++] = i;
    g.cyclic.assign(count, 0);
    for (std::size_t c = 0; c < count; ++c)
        if (g.first[c + 1] - g.first[c] > 1)
            g.cyclic[c] = 1;
    // A component of one function is a recursion only if that function calls itself, which its
    // size cannot show.
    for (const stack_call &c : g.a.calls)
        if (c.from == c.to)
            g.cyclic[g.comp[c.from]] = 1;
}

bool self_known(const graph &g, std::size_t f)
{
    return g.own[f].sure && (!g.p.fns[f].indirect || (g.resolved[f] != 0));
}

// A component of one function, no recursion: its frame and its deepest
// call.
void bound_single(graph &g, std::size_t c)
{
    std::size_t f = g.members[g.first[c]];
    std::uint64_t best = g.own[f].bytes;
    bool ok = self_known(g, f);
    g.self_sure[c] = static_cast<char>(ok);
    for (std::size_t e = g.a.first[f]; e < g.a.first[f + 1]; ++e) {
        const stack_call &k = g.a.calls[e];
        // A tail call gives up the caller's frame first. With a frame of 16 and a callee needing
        // 40, a call costs 56 but a tail call 40; best starts at the frame itself, so a shallower
        // tail callee does not lower it.
        std::uint64_t w =
            k.tail ? g.worst[k.to] : add(g.own[f].bytes, g.worst[k.to]);
        // Every callee counts, not just the deepest: an unsure one could turn out deeper than its
        // figure.
        ok = ok && (g.sure[k.to] != 0);
        // The tie case records a callee that adds nothing, such as one of 0 bytes, so the path
        // still shows it.
        if (w > best || (w == best && g.next[f] == none)) {
            best = w;
            g.next[f] = k.to;
            g.next_tail[f] = static_cast<char>(k.tail);
        }
    }
    g.worst[f] = best;
    g.sure[f] = static_cast<char>(ok);
}

// A recursion: each member's frame as often as declared, then the
// deepest call out of it from any member. A tail call out of it keeps
// the frames of the other members: counted as a call.
void bound_cycle(graph &g, std::size_t c)
{
    std::uint64_t cost = 0;
    bool ok = true;
    for (std::size_t m = g.first[c]; m < g.first[c + 1]; ++m) {
        std::size_t f = g.members[m];
        ok = ok && self_known(g, f) && g.depth[f] != 0;
        // An undeclared depth counts once and leaves the result unsure. Frames of 16 and 24 with
        // depths 3 and 2 cost 48 + 48 = 96; a deepest callee outside of 40 makes 136 for every
        // member.
        cost = add(cost, times(g.own[f].bytes,
                               std::max<std::uint64_t>(g.depth[f], 1)));
    }
    g.self_sure[c] = static_cast<char>(ok);
    std::uint64_t out = 0;
    std::size_t out_to = none;
    std::size_t out_from = none;
    for (std::size_t m = g.first[c]; m < g.first[c + 1]; ++m) {
        std::size_t f = g.members[m];
        for (std::size_t e = g.a.first[f]; e < g.a.first[f + 1]; ++e) {
            std::size_t to = g.a.calls[e].to;
            // Calls within the recursion are already paid for in cost, and their worst is not
            // settled yet.
            if (g.comp[to] == c)
                continue;
            ok = ok && (g.sure[to] != 0);
            // The second test takes the first callee even at 0 bytes, so next is set whenever the
            // recursion calls out.
            if (g.worst[to] > out || out_to == none) {
                out = std::max(out, g.worst[to]);
                out_to = to;
                out_from = f;
            }
        }
    }
    for (std::size_t m = g.first[c]; m < g.first[c + 1]; ++m) {
        std::size_t f = g.members[m];
        g.worst[f] = add(cost, out);
        g.sure[f] = static_cast<char>(ok);
        g.next[f] = out_to;
        // Where another member makes the call out, it is remembered so that the path can show it
        // between f and the callee.
        g.via[f] = out_from == f ? none : out_from;
    }
}

// Per component, callees first: the worst bytes of each member, and
// whether each is certain; next: the call its deepest path takes.
void bound_all(graph &g)
{
    g.worst.assign(g.n, 0);
    g.sure.assign(g.n, 1);
    g.self_sure.assign(g.count, 1);
    g.next.assign(g.n, none);
    g.via.assign(g.n, none);
    g.next_tail.assign(g.n, 0);
    for (std::size_t c = 0; c < g.count; ++c)
        if (g.cyclic[c] == 0)
            bound_single(g, c);
        else
            bound_cycle(g, c);
}

// The roots: no caller outside their component (one per component),
// then those declared.
std::vector<std::size_t> roots_of(const graph &g)
{
    std::vector<char> called(g.count, 0);
    std::vector<char> taken(g.n, 0);
    // Calls inside a component are ignored, or a recursion that nothing else calls would have no
    // root.
    for (const stack_call &k : g.a.calls)
        if (g.comp[k.from] != g.comp[k.to])
            called[g.comp[k.to]] = 1;
    std::vector<std::size_t> roots;
    for (std::size_t c = 0; c < g.count; ++c)
        if (called[c] == 0) {
            // The smallest index stands for the whole component.
            std::size_t f = g.members[g.first[c]];
            for (std::size_t m = g.first[c]; m < g.first[c + 1]; ++m)
                f = std::min(f, g.members[m]);
            roots.push_back(f);
            taken[f] = 1;
        }
    std::sort(roots.begin(), roots.end());
    // Declared roots follow the sorted ones in the order given; those out of range or already
    // taken are skipped.
    for (std::size_t f : g.notes.roots)
        if (f < g.n && (taken[f] == 0)) {
            roots.push_back(f);
            taken[f] = 1;
        }
    return roots;
}

// The deepest path from b.fn.
void path_of(const graph &g, root_bound &b)
{
    bool tail = false;
    for (std::size_t f = b.fn; f != none;) {
        // A recursion appears only as the member entered and, if different, the member left, each
        // with its frame once, so the path's bytes need not add up to the bound.
        b.path.push_back({f, g.own[f].bytes, g.own[f].from, tail});
        if (g.via[f] != none)
            b.path.push_back(
                {g.via[f], g.own[g.via[f]].bytes, g.own[g.via[f]].from, false});
        tail = (g.next_tail[f] != 0);
        // Components only go down: the path ends.
        f = g.next[f];
    }
}

// Component c's members unsure of themselves, and the recursion itself
// where a member's depth is not declared.
void reasons_in(const graph &g, std::size_t c, root_bound &b)
{
    for (std::size_t m = g.first[c]; m < g.first[c + 1]; ++m) {
        std::size_t f = g.members[m];
        if (!g.own[f].sure)
            b.reasons.push_back({g.own[f].why, f, {}, {}});
        if (g.p.fns[f].indirect && (g.resolved[f] == 0))
            b.reasons.push_back(
                {reason_kind::indirect, f, g.p.fns[f].indirect_where, {}});
    }
    if (g.cyclic[c] == 0)
        return;
    // One member without a declared depth is enough to report the recursion, and it is reported
    // once for the whole component.
    bool counted = true;
    for (std::size_t m = g.first[c]; m < g.first[c + 1]; ++m)
        counted = counted && g.depth[g.members[m]] != 0;
    if (counted)
        return;
    stack_reason why{reason_kind::recursion, g.members[g.first[c]], {}, {}};
    for (std::size_t m = g.first[c]; m < g.first[c + 1]; ++m)
        why.cycle.push_back(g.members[m]);
    std::sort(why.cycle.begin(), why.cycle.end());
    why.fn = why.cycle.front();
    b.reasons.push_back(std::move(why));
}

// Every component root r reaches that is unsure of itself; seen and
// todo are kept across roots (seen: the last root that met each).
void reasons_of(const graph &g, std::size_t r, root_bound &b,
                std::vector<std::size_t> &seen, std::vector<std::size_t> &todo)
{
    todo.assign(1, b.fn);
    // Storing the root's number instead of a flag means seen needs no clearing between roots; r is
    // the position in the root list, not a function.
    seen[g.comp[b.fn]] = r;
    while (!todo.empty()) {
        std::size_t c = g.comp[todo.back()];
        todo.pop_back();
        if (g.self_sure[c] == 0)
            reasons_in(g, c, b);
        for (std::size_t m = g.first[c]; m < g.first[c + 1]; ++m) {
            std::size_t f = g.members[m];
            for (std::size_t e = g.a.first[f]; e < g.a.first[f + 1]; ++e) {
                std::size_t to = g.a.calls[e].to;
                // Sure callees are skipped, since nothing below them can be unsure either.
                if (seen[g.comp[to]] != r && (g.sure[to] == 0)) {
                    seen[g.comp[to]] = r;
                    todo.push_back(to);
                }
            }
        }
    }
    // Ordered by function, then kind, so that the report does not depend on the order of the walk.
    std::sort(b.reasons.begin(), b.reasons.end(),
              [](const stack_reason &x, const stack_reason &y) {
                  return x.fn != y.fn ? x.fn < y.fn : x.kind < y.kind;
              });
}

} // namespace

std::vector<std::size_t> matching(const stack_program &p,
                                  std::string_view pattern)
{
    std::vector<std::size_t> out;
    // Only a single colon parts file from name: one at the very start, or next to another, leaves
    // the pattern to match the name alone. The file part meets the base name, so a pattern with a
    // directory in it finds nothing.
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
    graph g(p, notes);
    g.n = p.fns.size();
    // A copy, because targets from the notes join as ordinary calls, not tail calls, and must be
    // there before components are formed: they may close a recursion.
    std::vector<stack_call> all = p.calls;
    for (auto [from, to] : notes.indirect)
        all.push_back({from, to, false});
    g.a = calls_by_caller(g.n, all);
    own_frames(g);
    group(g);
    bound_all(g);
    std::vector<std::size_t> roots = roots_of(g);

    std::vector<root_bound> out;
    // none is no root's number, so every component starts out unseen.
    std::vector<std::size_t> seen(g.count, none);
    std::vector<std::size_t> todo;
    for (std::size_t r = 0; r < roots.size(); ++r) {
        root_bound b;
        b.fn = roots[r];
        b.bytes = g.worst[b.fn];
        b.certain = (g.sure[b.fn] != 0);
        path_of(g, b);
        if (!b.certain)
            reasons_of(g, r, b, seen, todo);
        out.push_back(std::move(b));
    }
    return out;
}

} // namespace murvelin
