/*
 * Reads the command line into an options value, driven by one table of rows from which getopt's
 * tables, the help text and the check of modes are made. choose_language goes through the line
 * first, on a copy, to settle the language of the messages; read_command_line then hands each
 * option to its row's take function and refuses combinations that make no sense. A row's index is
 * the key they share: it is the option's bit in given and english, which options_fit, option_given
 * and option_as read afterwards. history_of and targets_of copy the values into the requests of
 * other units.
 */
#include "verlauf/cli/command_line.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "map/regions.h"
#include "verlauf/cli/modes.h"
#include "verlauf/git/git_names.h"
#include "verlauf/judge/values.h"
#include "verlauf/render/forms.h"
#include "verlauf/tell/message.h"
#include "version.h"

namespace murvelin {

namespace {

// A row without a refusal of its own.
constexpr word no_word = word::count_;

// constexpr, so that rows_fit_their_texts can look at the rows' German texts while compiling.
constexpr std::string_view german_text(word k)
{
    return words_de::table[static_cast<std::size_t>(k)];
}

// How a row takes its option into o: its value (nullptr for an option
// without one) read, checked and stored; an exit status where the run
// ends here (help or version shown, a value refused and told). as is the
// option as the command line gave it ("--growth", "-m").
struct option_row;
using option_take = std::optional<int> (*)(const option_row &r, const char *as,
                                           const char *value, options &o);

// An option as it is declared once: its long name and the English twin of
// a German one (nullptr: a heading of --help), its letter, its argument,
// how it is taken and where it goes, the modes that take it, what a value
// it refuses is told as (at most one %s: the option as given), and its
// lines of --help.
struct option_row {
    const char *name;
    const char *en;
    char letter;
    int has_arg;
    option_take take;
    unsigned modes;
    word bad;
    word help;
};

// Needs a row whose bad is a real word: no_word lies past the table of texts. The formatted string
// is a temporary that lives until usage_error has returned, so its c_str() may be passed on
// directly.
std::optional<int> refuse(const option_row &r, const char *as,
                          const char *value)
{
    return usage_error(format_list(text(r.bad).data(), as).c_str(), value);
}

// Keeps the pointer, not a copy: the arguments must outlive o. Given twice, the later value wins.
// The member is a template argument, so one function body serves every option of this kind and
// still fits option_take.
template <const char *options::*field>
std::optional<int> take_string(const option_row &, const char *,
                               const char *value, options &o)
{
    o.*field = value;
    return std::nullopt;
}

// For options that may be repeated: the values gather in the order of the line instead of
// replacing one another.
template <std::vector<const char *> options::*field>
std::optional<int> take_each(const option_row &, const char *,
                             const char *value, options &o)
{
    (o.*field).push_back(value);
    return std::nullopt;
}

template <bool options::*field>
std::optional<int> take_flag(const option_row &, const char *, const char *,
                             options &o)
{
    o.*field = true;
    return std::nullopt;
}

template <std::optional<std::uint64_t> options::*field>
std::optional<int> take_size(const option_row &r, const char *as,
                             const char *value, options &o)
{
    // Read into a local first, so a refused value leaves the member as it was.
    std::uint64_t v = 0;
    if (!read_size(value, v))
        return refuse(r, as, value);
    o.*field = v;
    return std::nullopt;
}

template <typename T> void store(T &field, std::uint64_t v)
{
    field = static_cast<T>(v);
}

// Chosen over the plain store for an optional member, being the more specialised. The cast goes to
// the type held, and the assignment fills the optional, so a stored 0 stays distinct from no
// value.
template <typename T> void store(std::optional<T> &field, std::uint64_t v)
{
    field = static_cast<T>(v);
}

// A decimal count from low to high, both taken.
template <auto field, std::uint64_t low, std::uint64_t high = UINT64_MAX>
std::optional<int> take_bounded(const option_row &r, const char *as,
                                const char *value, options &o)
{
    std::uint64_t v = 0;
    // The length passed is the whole text, so a number with something after it ("80x") is refused.
    // For --warn, with bounds 0 and 100, "100" is taken and "101" refused.
    if (!read_number(value, std::strlen(value), 10, v) || v < low || v > high)
        return refuse(r, as, value);
    store(o.*field, v);
    return std::nullopt;
}

// An output form; a second one is refused once the line is read, the
// first two named.
template <output_form form>
std::optional<int> take_form(const option_row &r, const char *, const char *,
                             options &o)
{
    // form_name doubles as the mark that a form was given. After --csv --json --junit, form is csv
    // and other_form names json; the third is not kept. The same form twice is no conflict.
    if (o.form_name == nullptr) {
        o.form = form;
        o.form_name = r.name;
    } else if (form != o.form && o.other_form == nullptr) {
        o.other_form = r.name;
    }
    return std::nullopt;
}

// --max in a comparison: "32K" for every target, "fw=32K" for one.
std::optional<int> take_max(const option_row &r, const char *as,
                            const char *value, options &o)
{
    // The first '=' parts name and size: "fw=32K" adds the pair fw and 32768 to target_max, "32K"
    // sets max. Both kinds may stand on one line; a later plain size replaces an earlier one,
    // while the named ones gather in order.
    const char *eq = std::strchr(value, '=');
    std::uint64_t v = 0;
    if (eq == nullptr) {
        if (!read_size(value, v))
            return refuse(r, as, value);
        o.max = v;
        return std::nullopt;
    }
    // eq == value is an empty name, as in "=32K".
    if (eq == value || !read_size(eq + 1, v))
        return refuse(r, as, value);
    o.target_max.emplace_back(std::string(value, eq), v);
    return std::nullopt;
}

std::optional<int> take_growth(const option_row &r, const char *as,
                               const char *value, options &o)
{
    growth_limit g{};
    if (!read_growth(value, g))
        return refuse(r, as, value);
    o.growth = g;
    return std::nullopt;
}

std::optional<int> take_significant(const option_row &r, const char *as,
                                    const char *value, options &o)
{
    // Read straight into the member. Its value does not show whether the option was given, so
    // targets_of asks option_given before passing it on.
    if (!read_percent(value, std::strlen(value), o.significant))
        return refuse(r, as, value);
    return std::nullopt;
}

// Refused before git is started: an option in disguise (--upload-pack=...)
// or a character git would take as syntax.
template <const char *options::*field>
std::optional<int> take_remote(const option_row &r, const char *as,
                               const char *value, options &o)
{
    // Checked before it is stored, so a remote that reaches o through here has passed safe_remote.
    if (!safe_remote(value))
        return refuse(r, as, value);
    o.*field = value;
    return std::nullopt;
}

std::optional<int> take_target(const option_row &r, const char *as,
                               const char *value, options &o)
{
    if (!safe_target_name(value))
        return refuse(r, as, value);
    // May be repeated; the names keep the order of the line.
    o.named.push_back(value);
    return std::nullopt;
}

// The cause is told within the refusal.
std::optional<int> take_region(const option_row &, const char *,
                               const char *value, options &o)
{
    region g;
    bool budget_only = false;
    const char *what = nullptr;
    // The value is parsed here just to refuse a bad one at once: g and budget_only are dropped and
    // the text itself is kept, to be read again where the regions are needed. what receives the
    // reason for the refusal, which is why the row has no bad text of its own.
    if (!read_region(value, g, budget_only, what))
        return usage_error(format<word::cli_bad_region>(what).c_str(), value);
    o.region_args.push_back(value);
    return std::nullopt;
}

std::optional<int> take_preset(const option_row &, const char *,
                               const char *value, options &o)
{
    std::vector<region> all;
    // As with a region, the lookup serves as a check: the regions found are dropped and the name
    // is kept. The refusal lists the names that would have been taken.
    if (!preset_regions(value, all))
        return usage_error(
            format<word::cli_bad_preset>(preset_names().c_str()).c_str(),
            value);
    o.preset = value;
    return std::nullopt;
}

// A level of the shares by its name in either language.
std::optional<int> take_level(const option_row &r, const char *as,
                              const char *value, options &o)
{
    static constexpr struct {
        const char *de, *en;
        share_level level;
    } names[] = {{"komponente", "component", share_level::component},
                 {"archiv", "archive", share_level::archive},
                 {"objekt", "object", share_level::object},
                 {"symbol", "symbol", share_level::symbol}};
    // Either language's name is taken whatever language the run speaks. The comparison is exact,
    // so capitals are refused.
    for (const auto &n : names)
        if (std::strcmp(value, n.de) == 0 || std::strcmp(value, n.en) == 0) {
            o.level = n.level;
            return std::nullopt;
        }
    return refuse(r, as, value);
}

std::optional<int> take_command(const option_row &r, const char *as,
                                const char *value, options &o)
{
    // strspn counts the leading blanks; if the text ends right there, it held nothing else. For
    // two spaces it gives 2 and value[2] is the terminator; an empty text gives 0 and is refused
    // too. nullptr stands for the value, as blanks would show nothing.
    if (value[std::strspn(value, " \t\r\n")] == '\0')
        return refuse(r, as, nullptr);
    o.build_command = value;
    return std::nullopt;
}

std::optional<int> take_svg(const option_row &r, const char *as,
                            const char *value, options &o)
{
    // A lone "-" is refused as a name for the chart; other values are kept unopened, so a path
    // that cannot be written does not show up here.
    if (std::strcmp(value, "-") == 0)
        return refuse(r, as, value);
    o.svg = value;
    return std::nullopt;
}

// Declared ahead because the two need each other: rows holds the address of take_help, and
// show_help walks rows.
void show_help();

std::optional<int> take_help(const option_row &, const char *, const char *,
                             options &)
{
    // The status returned stops read_command_line at once: options after --help are not read, and
    // the checks that follow its loop do not run. --csv --json --help therefore shows the help,
    // not the conflict.
    show_help();
    return exit_ok;
}

// The language is the run's before the line is read (choose_language);
// here a value is checked for a caller that reads the line alone.
std::optional<int> take_language(const option_row &r, const char *as,
                                 const char *value, options &)
{
    language l = language::de;
    // The language found is dropped; only whether the value names one matters here.
    if (!language_of(value, l))
        return refuse(r, as, value);
    return std::nullopt;
}

std::optional<int> take_version(const option_row &, const char *, const char *,
                                options &)
{
    std::printf("%s %s\n", program_name, MURVELIN_VERSION);
    return exit_ok;
}

// The modes shared by the rows of max, warn, last, csv, json and svg, kept in one place so that
// those rows cannot drift apart.
constexpr unsigned history_forms = modes_of("H G GH GHT O");

// Every option once, in the order --help shows them.
constexpr option_row rows[] = {
    {"hex", nullptr, 'x', required_argument, take_string<&options::hex>,
     modes_of("G"), no_word, word::cli_help_hex},
    {"max", nullptr, 'm', required_argument, take_max,
     history_forms | modes_of("C CT K P"), word::cli_bad_size,
     word::cli_help_max},
    {"warn", nullptr, 'w', required_argument,
     take_bounded<&options::warn, 0, 100>,
     history_forms | modes_of("C CT K P M E"), word::cli_bad_warn,
     word::cli_help_warn},
    {"last", nullptr, 'n', required_argument, take_bounded<&options::last, 0>,
     history_forms, word::cli_bad_count, word::cli_help_last},
    {"csv", nullptr, 0, no_argument, take_form<output_form::csv>,
     history_forms | modes_of("C CT"), no_word, word::cli_help_csv},
    {"json", nullptr, 0, no_argument, take_form<output_form::json>,
     history_forms | modes_of("C CT M E S ST A"), no_word, word::cli_help_json},
    {"svg", nullptr, 's', required_argument, take_svg,
     history_forms | modes_of("A"), word::cli_bad_svg, word::cli_help_svg},
    {nullptr, nullptr, 0, 0, nullptr, 0, no_word, word::cli_head_compare},
    {"vergleich", "compare", 0, required_argument,
     take_string<&options::compare>, modes_of("C CT P"), no_word,
     word::cli_help_compare},
    {"zuwachs", "growth", 0, required_argument, take_growth, modes_of("C CT P"),
     word::cli_bad_growth, word::cli_help_growth},
    {"signifikant", "significant", 0, required_argument, take_significant,
     modes_of("C CT P"), word::cli_bad_share, word::cli_help_significant},
    {"markdown", nullptr, 0, no_argument, take_form<output_form::markdown>,
     modes_of("C CT"), no_word, word::cli_help_markdown},
    {"junit", nullptr, 0, no_argument, take_form<output_form::junit>,
     modes_of("C CT"), no_word, word::cli_help_junit},
    {"openmetrics", nullptr, 0, no_argument,
     take_form<output_form::openmetrics>, modes_of("C CT"), no_word,
     word::cli_help_openmetrics},
    {"vollstaendig", "complete", 0, no_argument, take_flag<&options::whole>,
     modes_of("C CT M"), no_word, word::cli_help_complete},
    {nullptr, nullptr, 0, 0, nullptr, 0, no_word, word::cli_head_targets},
    {"ziele", "targets", 0, required_argument,
     take_string<&options::targets_file>, modes_of("CT GHT O K P B ST A"),
     no_word, word::cli_help_targets},
    {"pruefen", "check", 0, no_argument, take_flag<&options::check>,
     modes_of("K"), no_word, word::cli_help_check},
    {"ziel", "target", 0, required_argument, take_target,
     modes_of("CT GH GHT O K P B S ST"), word::cli_bad_target,
     word::cli_help_target},
    {"html", nullptr, 0, required_argument, take_string<&options::html>,
     modes_of("P"), no_word, word::cli_help_html},
    {nullptr, nullptr, 0, 0, nullptr, 0, no_word, word::cli_head_map},
    {"karte", "map", 0, required_argument, take_string<&options::map_hex>,
     modes_of("M"), no_word, word::cli_help_map},
    {"bereich", "region", 0, required_argument, take_region, modes_of("M G E"),
     no_word, word::cli_help_region},
    {"bereiche", "regions", 0, required_argument, take_preset,
     modes_of("M G E"), no_word, word::cli_help_regions},
    {"gegen", "against", 0, required_argument, take_string<&options::against>,
     modes_of("M S A"), no_word, word::cli_help_against},
    {"elf", nullptr, 0, required_argument, take_string<&options::elf>,
     modes_of("E G"), no_word, word::cli_help_elf},
    {"ram-max", nullptr, 0, required_argument, take_size<&options::ram_max>,
     modes_of("G"), word::cli_bad_size, word::cli_help_ram_max},
    {"linkerkarte", "linker-map", 0, required_argument,
     take_string<&options::linker_map>, modes_of("E G A"), no_word,
     word::cli_help_linker_map},
    {"symbole", "symbols", 0, required_argument, take_string<&options::symbols>,
     modes_of("S"), no_word, word::cli_help_symbols},
    {"top", nullptr, 0, required_argument, take_bounded<&options::top, 1>,
     modes_of("S A"), word::cli_bad_count, word::cli_help_top},
    {nullptr, nullptr, 0, 0, nullptr, 0, no_word, word::shr_help_head},
    {"anteile", "shares", 0, required_argument, take_string<&options::shares>,
     modes_of("A"), no_word, word::shr_help_shares},
    {"ebene", "level", 0, required_argument, take_level, modes_of("A"),
     word::shr_bad_level, word::shr_help_level},
    {"gegen-karte", "against-map", 0, required_argument,
     take_string<&options::against_map>, modes_of("A"), no_word,
     word::shr_help_against_map},
    {nullptr, nullptr, 0, 0, nullptr, 0, no_word, word::stk_help_head},
    {"stapel", "stack", 0, required_argument, take_string<&options::stack>,
     modes_of("ST"), no_word, word::stk_help_stack},
    {"aufrufe", "calls", 0, required_argument, take_each<&options::calls>,
     modes_of("ST"), no_word, word::stk_help_calls},
    {"wurzel", "root", 0, required_argument, take_each<&options::roots>,
     modes_of("ST"), no_word, word::stk_help_root},
    {nullptr, nullptr, 0, 0, nullptr, 0, no_word, word::cli_head_git},
    {"git", nullptr, 0, no_argument, take_flag<&options::git>,
     modes_of("H G O K"), no_word, word::cli_help_git},
    {"git-push", nullptr, 0, required_argument, take_remote<&options::git_push>,
     modes_of("PU B"), word::cli_bad_remote, word::cli_help_git_push},
    {"git-fetch", nullptr, 0, required_argument,
     take_remote<&options::git_fetch>, modes_of("F B"), word::cli_bad_remote,
     word::cli_help_git_fetch},
    {"frist", "deadline", 0, required_argument,
     take_bounded<&options::deadline, 1, 86400>, modes_of("PU F B"),
     word::cli_bad_deadline, word::cli_help_deadline},
    {"git-verlauf", "git-history", 0, no_argument,
     take_flag<&options::git_history>, modes_of("GH GHT P"), no_word,
     word::cli_help_git_history},
    {nullptr, nullptr, 0, 0, nullptr, 0, no_word, word::cli_head_backfill},
    {"nachtragen", "backfill", 0, required_argument,
     take_bounded<&options::backfill, 1, 1000000>, modes_of("B"),
     word::cli_bad_backfill, word::cli_help_backfill},
    {"bau", "build", 0, required_argument, take_command, modes_of("B"),
     word::cli_bad_build, word::cli_help_build},
    {"parallel", nullptr, 0, required_argument,
     take_bounded<&options::parallel, 1, 64>, modes_of("B"),
     word::cli_bad_parallel, word::cli_help_parallel},
    {nullptr, nullptr, 0, 0, nullptr, 0, no_word, word::cli_head_blank},
    {"sprache", "language", 0, required_argument, take_language, ~0U,
     word::bad_language, word::cli_help_language},
    {"help", nullptr, 'h', no_argument, take_help, ~0U, no_word,
     word::cli_help_help},
    {"version", nullptr, 'V', no_argument, take_version, ~0U, no_word,
     word::cli_help_version},
};

// A row's index is its bit number in given and english, and the headings use up indexes too. A
// shift by 64 or more on a 64-bit number would be undefined.
static_assert(std::size(rows) <= 64, "options::given holds a bit per row");

// Each row's refusal names the option at most once and its help is
// printed as it stands: what refuse() and show_help() give printf.
constexpr bool rows_fit_their_texts()
{
    for (const option_row &r : rows) {
        // show_help formats the help texts without arguments, so a conversion in one would read an
        // argument that was never passed.
        if (conversions{german_text(r.help)}.next() != arg_kind::none)
            return false;
        if (r.bad == no_word)
            continue;
        // refuse passes exactly one argument, the option's name: a text may use it once as a
        // string or leave it out, but a number or a second conversion would not match the call.
        conversions c{german_text(r.bad)};
        arg_kind first = c.next();
        if (first != arg_kind::none &&
            (first != arg_kind::text || c.next() != arg_kind::none))
            return false;
    }
    return true;
}

static_assert(rows_fit_their_texts(), "the rows' texts fit their use");

void show_help()
{
    // The text is gathered in full and written in one call. Heading rows are not skipped: their
    // help word is the heading's text, which is why they stand in the table at the place where the
    // heading belongs.
    std::string all = format_list(text(word::cli_usage_head).data());
    all += "\n";
    for (const option_row &r : rows)
        all += format_list(text(r.help).data());
    all += format_list(text(word::cli_usage_tail).data());
    std::fputs(all.c_str(), stdout);
}

// What getopt returns for row i: its letter, or a number past them.
int id_of(std::size_t i)
{
    // Letters are character codes well below 1000, so the two kinds cannot meet: --hex gives 'x',
    // and --csv, row 4 without a letter, gives 1004. getopt's own answers ':' and '?' are no row's
    // id either.
    return rows[i].letter != 0 ? rows[i].letter : 1000 + static_cast<int>(i);
}

// getopt's tables, made from the rows: each long name (German and
// English) with the row it stands for and whether it is the English one.
struct getopt_tables {
    std::vector<struct option> longs;
    // Runs parallel to longs, entry for entry but for the terminator: the index getopt_long
    // reports for a long name is looked up here. Whatever adds to one must add to the other.
    std::vector<std::pair<std::size_t, bool>> rows_of; // of each long
    // The leading colon makes getopt return ':' for a missing value instead of '?', which
    // read_command_line needs to tell the two errors apart. The rows complete it to
    // ":x:m:w:n:s:hV".
    std::string shorts = ":";

    getopt_tables()
    {
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            const option_row &r = rows[i];
            if (r.name == nullptr)
                continue;
            for (const char *n : {r.name, r.en})
                if (n != nullptr) {
                    // The null flag makes getopt_long return the last field, the row's id. Both
                    // twins carry the same one, so --vergleich and --compare lead to the same row
                    // and differ just in rows_of.
                    longs.push_back({n, r.has_arg, nullptr, id_of(i)});
                    // Comparing pointers is enough, since n is a copy of one of the two. A row
                    // without a twin gives false, as n is not null here.
                    rows_of.emplace_back(i, n == r.en);
                }
            if (r.letter != 0)
                shorts += std::string(1, r.letter) +
                          (r.has_arg == required_argument ? ":" : "");
        }
        // getopt_long finds the end of the table by an entry of zeros.
        longs.push_back({nullptr, 0, nullptr, 0});
    }

    // The next option of the command line: its row (none past the rows,
    // at the end -1 as getopt has it) and whether its English name was
    // given; optarg its value.
    int next(int argc, char **argv, std::size_t &row, bool &english)
    {
        // getopt_long sets at for a long name alone. After a letter it stays -1, english is false,
        // and messages show the row's first name: -m is told as --max.
        int at = -1;
        int c = getopt_long(argc, argv, shorts.c_str(), longs.data(), &at);
        if (c == -1)
            return c;
        row = 0;
        // Headings are passed over by their missing name, because id_of gives a number for them as
        // well. An id that no row has leaves row at std::size(rows), the callers' sign of an
        // error.
        while (row < std::size(rows) &&
               (rows[row].name == nullptr || id_of(row) != c))
            ++row;
        english = at >= 0 && rows_of[static_cast<std::size_t>(at)].second;
        return c;
    }
};

// The option of row i as the command line gave it: "--" and the name.
std::string given_as(std::size_t i, bool english)
{
    // english may be true just for a row that has a twin: a std::string cannot be made from a null
    // en.
    return std::string("--") + (english ? rows[i].en : rows[i].name);
}

// Finds a row by either of its names; std::size(rows) when there is none. Headings have no name
// and never match.
std::size_t row_of(const char *name)
{
    for (std::size_t i = 0; i < std::size(rows); ++i)
        if (rows[i].name != nullptr &&
            (std::strcmp(rows[i].name, name) == 0 ||
             (rows[i].en != nullptr && std::strcmp(rows[i].en, name) == 0)))
            return i;
    return std::size(rows);
}

} // namespace

language_choice choose_language(int argc, char **argv, const char *variable)
{
    language_choice out;
    language l = language::de;
    // A bad value of the variable is noted here, but it is reported only if the line names no
    // language itself.
    if (variable != nullptr) {
        if (language_of(variable, l))
            out.speak = l;
        else {
            out.refused_by = "MURVELIN_SPRACHE";
            out.refused = variable;
        }
    }
    // Needs no language and tells no errors: unknown options and missing values are passed over,
    // since read_command_line meets them again and tells them in the language chosen here.
    getopt_tables t;
    std::size_t lang = row_of("sprache");
    std::string as;
    const char *value = nullptr;
    // getopt orders what it reads: a copy of the line keeps the order the
    // line is read in afterwards (L -m is no -m L).
    std::vector<char *> copy(argv, argv + argc);
    // getopt may move the pointers about in the copy, but they point to the same texts as argv's.
    // The optarg kept in value therefore outlives the copy.
    copy.push_back(nullptr);
    opterr = 0;
    optind = 0; // from the start, getopt's state afresh
    std::size_t i = 0;
    bool english = false;
    // Runs to the end of the line whatever it meets, so a language named after --help still counts
    // for the help. Of several, the last one wins.
    while (t.next(argc, copy.data(), i, english) != -1)
        if (i == lang) {
            as = given_as(i, english);
            value = optarg;
        }
    optind = 0; // for read_command_line
    if (value == nullptr)
        return out;
    // The command line's wins: the variable is not looked at then, but
    // speaks a refusal of the line's where it can.
    out.refused_by.clear();
    out.refused = nullptr;
    // On a bad value speak stays as the variable set it: with a variable naming English and an
    // unknown --language, the refusal of the latter can be told in English.
    if (language_of(value, l)) {
        out.speak = l;
    } else {
        out.refused_by = as;
        out.refused = value;
    }
    return out;
}

// An exit status means the run ends here, with o filled only as far as the line was read; none
// means the line was read to its end and its options agree. The values in o point into argv.
// choose_language leaves optind at 0, so that getopt starts afresh.
std::optional<int> read_command_line(int argc, char **argv, options &o)
{
    getopt_tables t;
    opterr = 0; // the messages below, in the run's language
    std::size_t i = 0;
    bool english = false;
    for (int c; (c = t.next(argc, argv, i, english)) != -1;) {
        // No row found: ':' is a missing value, anything else an unknown option. getopt has
        // already moved past the argument at fault, hence optind - 1.
        if (i == std::size(rows))
            return usage_error(
                text(c == ':' ? word::cli_needs_value : word::cli_unknown)
                    .data(),
                argv[optind - 1]);
        o.given |= std::uint64_t{1} << i;
        // The last spelling counts, so the bit is cleared as well as set: after --growth and then
        // --zuwachs, later messages say --zuwachs.
        if (english)
            o.english |= std::uint64_t{1} << i;
        else
            o.english &= ~(std::uint64_t{1} << i);
        std::string as = given_as(i, english);
        // optarg is null for an option without a value; the take functions of those rows do not
        // look at it. The first option that yields a status ends the reading.
        if (std::optional<int> end =
                rows[i].take(rows[i], as.c_str(), optarg, o))
            return end;
    }
    // getopt_long has moved the operands behind the options by now, so they are what is left from
    // optind on, in their own order.
    for (int k = optind; k < argc; ++k)
        o.operands.push_back(argv[k]);
    // The names come from the rows without asking for a twin: the form options have one name in
    // both languages.
    if (o.other_form != nullptr) {
        std::string a = std::string("--") + o.form_name;
        std::string b = std::string("--") + o.other_form;
        return usage_error(
            format<word::cli_exclusive>(a.c_str(), b.c_str()).c_str(), nullptr);
    }
    // Checks across options wait until the line is read, because the options may come in either
    // order: --pruefen before --ziele is as good as after it.
    if (o.check && o.targets_file == nullptr)
        return usage_error(
            format<word::cli_only_with>(option_as(o, "pruefen").c_str(),
                                        option_as(o, "ziele").c_str())
                .c_str(),
            nullptr);
    if (o.html != nullptr && o.targets_file == nullptr)
        return usage_error(
            format<word::cli_needs_file>(option_as(o, "html").c_str(),
                                         option_as(o, "ziele").c_str())
                .c_str(),
            nullptr);
    // Options that would change nothing there. (--signifikant sets the
    // page's trends, with a base or without.)
    if (o.html != nullptr && o.compare == nullptr && option_given(o, "zuwachs"))
        return usage_error(
            format<word::cli_only_with_when>(option_as(o, "zuwachs").c_str(),
                                             option_as(o, "html").c_str(),
                                             option_as(o, "vergleich").c_str())
                .c_str(),
            nullptr);
    // whole is also taken in comparisons; it is refused here just for a map that is compared with
    // nothing.
    if (o.map_hex != nullptr && o.against == nullptr && o.whole)
        return usage_error(format<word::cli_only_with_when>(
                               option_as(o, "vollstaendig").c_str(),
                               option_as(o, "karte").c_str(),
                               option_as(o, "gegen").c_str())
                               .c_str(),
                           nullptr);
    return std::nullopt;
}

// To be asked once the mode is known, after read_command_line. An option fits if its row's modes
// share a bit with mode; rows with ~0U fit each one. Only the first misfit is told, first in the
// order of the table, not of the line.
bool options_fit(const options &o, unsigned mode, const char *mode_name)
{
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        if ((o.given >> i & 1) == 0 || (rows[i].modes & mode) != 0)
            continue;
        // Named by the twin the user typed, from the english bit.
        std::string as = given_as(i, (o.english >> i & 1) != 0);
        tell_usage(format<word::cli_not_for>(as.c_str(), mode_name).c_str(),
                   nullptr);
        return false;
    }
    return true;
}

bool option_given(const options &o, const char *name)
{
    std::size_t i = row_of(name);
    // Either twin may be asked for and either may have been typed, as both stand for one bit. A
    // name in no row counts as not given.
    return i < std::size(rows) && (o.given >> i & 1) != 0;
}

std::string option_as(const options &o, const char *name)
{
    std::size_t i = row_of(name);
    if (i == std::size(rows))
        return std::string("--") + name;
    // An option on the line is named as it was typed, one that is missing in the run's language:
    // --check without a file is told as --check, and the absent option as --targets in an English
    // run. Rows without a twin fall back to their one name.
    bool english = (o.given >> i & 1) != 0 ? (o.english >> i & 1) != 0
                                           : spoken() == language::en;
    return given_as(i, english && rows[i].en != nullptr);
}

const char *git_rev_of(const options &o)
{
    // The first operand, or HEAD without one; further operands are not looked at here. The pointer
    // belongs to argv or is a literal, so there is nothing to free.
    return o.operands.empty() ? "HEAD" : o.operands[0];
}

history_request history_of(const options &o, const char *log_name)
{
    history_request h;
    h.log_name = log_name;
    // Just the plain --max goes in; sizes given as NAME=SIZE are passed on by targets_of.
    h.max = o.max;
    h.warn = o.warn;
    h.writer = history_writer_for(o.form);
    h.svg = o.svg;
    h.last = o.last;
    return h;
}

targets_request targets_of(const options &o)
{
    targets_request r;
    r.file = o.targets_file;
    r.named = o.named;
    r.overrides.max = o.max;
    r.overrides.target_max = o.target_max;
    // warn and significant hold a number whether or not the user gave one, so the given bit
    // decides. Passed on regardless, a default would count as an override that nobody asked for.
    if (option_given(o, "warn"))
        r.overrides.warn = o.warn;
    r.overrides.growth = o.growth;
    if (option_given(o, "signifikant"))
        r.overrides.significant = o.significant;
    return r;
}

} // namespace murvelin
