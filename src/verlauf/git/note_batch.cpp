// The notes of a batch of commits written at once: read in one git
// process, made by git fast-import on work refs, moved onto both notes
// refs in one transaction.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/platform.h"
#include "platform/program.h"
#include "verlauf/git/git.h"
#include "verlauf/git/git_call.h"
#include "verlauf/git/note_work.h"
#include "verlauf/git/notes.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

// Both notes refs as they are (their commits, empty for none) and their
// notes of the commits of batch, those they have, read in one git process.
// A note lies at its commit's id, split into folders of two hex digits as
// the notes grow (once for a few hundred, twice for tens of thousands):
// each split is looked for. A ref that moves while it is read gives notes
// of another commit than was names: the update that follows is refused.
struct notes_read {
    std::string was, was_s;
    std::map<std::string, std::string> notes, listed;
};

bool read_notes_of(const std::vector<commit_entries> &batch, bool symbols,
                   notes_read &r)
{
    std::string asked = std::string(notes_ref) + "\n" + symbols_ref + "\n";
    std::vector<std::map<std::string, std::string> *> into;
    std::vector<const std::string *> whose;
    for (const char *ref : {notes_ref, symbols_ref}) {
        if (ref == symbols_ref && !symbols)
            break;
        for (const commit_entries &c : batch)
            for (std::size_t splits = 0; splits <= 3; ++splits) {
                asked.append(ref) += ':';
                for (std::size_t k = 0; k < splits; ++k)
                    asked.append(c.commit, 2 * k, 2) += '/';
                asked.append(c.commit, 2 * splits, std::string::npos) += '\n';
                into.push_back(ref == notes_ref ? &r.notes : &r.listed);
                whose.push_back(&c.commit);
            }
    }
    program_result got = git({"cat-file", "--batch"}, asked);
    if (got.status != 0)
        return false;
    // Each answer: "ID TYPE SIZE", the object and a newline; or "NAME
    // missing" alone.
    std::size_t at = 0;
    for (std::size_t n = 0; n < whose.size() + 2; ++n) {
        std::size_t end = got.out.find('\n', at);
        if (end == std::string::npos)
            return false;
        std::string head = got.out.substr(at, end - at);
        at = end + 1;
        std::size_t a = head.find(' ');
        std::size_t b = a == std::string::npos ? a : head.find(' ', a + 1);
        if (b == std::string::npos)
            continue;
        auto size =
            static_cast<std::size_t>(std::strtoull(&head[b + 1], nullptr, 10));
        if (size > got.out.size() - at)
            return false;
        std::string type = head.substr(a + 1, b - a - 1);
        if (n < 2 && type == "commit")
            (n == 0 ? r.was : r.was_s) = head.substr(0, a);
        else if (n >= 2 && type == "blob")
            into[n - 2]->emplace(*whose[n - 2], got.out.substr(at, size));
        at += size + 1;
    }
    return true;
}

// A commit of git fast-import's onto ref, the notes commit was (none:
// the first) its parent; the notes follow as note_data adds them.
std::string notes_commit(const std::string &ref, const std::string &ident,
                         const std::string &was)
{
    const std::string message =
        "Notes added by 'murvelin-verlauf --nachtragen'\n";
    std::string c = "commit " + ref + "\ncommitter " + ident + "\ndata " +
                    std::to_string(message.size()) + "\n" + message;
    if (!was.empty())
        c.append("from ").append(was) += '\n';
    return c;
}

std::string note_data(const std::string &commit, const std::string &text)
{
    return "N inline " + commit + "\ndata " + std::to_string(text.size()) +
           "\n" + text + "\n";
}

} // namespace

std::optional<std::string> notes_committer()
{
    program_result ident =
        git({"var", "GIT_COMMITTER_IDENT"}, {}, child_errors::kept);
    if (ident.status == 0 && !trimmed(ident.out).empty())
        return trimmed(ident.out);
    std::fputs(ident.out.c_str(), stderr);
    return std::nullopt;
}

bool note_commits(const std::vector<commit_entries> &batch,
                  const std::string &committer)
{
    if (batch.empty())
        return true;
    jitter j = make_jitter();
    bad_lines bad;
    bool symbols =
        std::any_of(batch.begin(), batch.end(), [](const commit_entries &c) {
            return !c.listings.empty();
        });
    std::string said;
    bool made = true;
    // As note_commit: the new notes made on work refs beside both notes
    // refs as they were, then both moved in one transaction of git's only
    // if neither moved meanwhile; else all of it again on what is there.
    for (int attempt = 0; made && attempt < 20; ++attempt) {
        notes_read r;
        made = read_notes_of(batch, symbols, r);
        if (!made)
            break;
        const std::string &was = r.was;
        const std::string &was_s = r.was_s;
        std::map<std::string, std::string> &notes = r.notes;
        std::map<std::string, std::string> &listed = r.listed;
        std::string work = work_ref("record", j);
        std::string work_s = work_ref("record-symbole", j);
        std::string stream = notes_commit(work, committer, was);
        for (const commit_entries &c : batch)
            stream += note_data(
                c.commit,
                cleaned_note(with_entries(
                    read_note(notes[c.commit], c.commit, bad), c.entries)));
        if (symbols) {
            stream += notes_commit(work_s, committer, was_s);
            for (const commit_entries &c : batch)
                if (!c.listings.empty())
                    stream += note_data(
                        c.commit,
                        with_blocks(parse_symbol_note(listed[c.commit]),
                                    c.listings));
        }
        stream += "done\n";
        program_result imported = git({"fast-import", "--quiet", "--done"},
                                      stream, child_errors::kept);
        std::string moves = (was.empty() ? "create " : "update ") +
                            std::string(notes_ref) + " " + work +
                            (was.empty() ? "" : " " + was) + "\n";
        if (symbols)
            moves += (was_s.empty() ? "create " : "update ") +
                     std::string(symbols_ref) + " " + work_s +
                     (was_s.empty() ? "" : " " + was_s) + "\n";
        std::string drop = "delete " + work + "\n";
        if (symbols)
            drop += "delete " + work_s + "\n";
        made = imported.status == 0;
        if (made) {
            program_result m = git({"update-ref", "--stdin"}, moves + drop,
                                   child_errors::kept);
            if (m.status == 0) {
                tell_more_bad(bad);
                return true;
            }
            said = m.out;
            sleep_ms(10 + below(j, 50));
        } else
            said = imported.out;
        git({"update-ref", "--stdin"}, drop);
    }
    tell_more_bad(bad);
    std::fputs(said.c_str(), stderr);
    if (batch.size() == 1 && batch[0].entries.size() == 1)
        say<word::git_not_noted_one>(batch[0].entries[0].first.c_str());
    else if (batch.size() == 1)
        say<word::git_not_noted_all>();
    else
        say<word::git_backfill_not_noted>(batch.size());
    return false;
}

} // namespace murvelin
