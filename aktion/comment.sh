#!/bin/bash
# The pull request's answer, from the report a size run kept (FOLDER:
# pr.txt, urteil.txt, groesse.md, aenderung.txt, kommentar.txt, symbole/):
# a check run on its head commit, annotated where symbols grew, and its
# one comment, updated in place, or posted anew where the verdict got
# worse than the comment's (ok, warnung, gescheitert), since an edited
# comment notifies no one. KOMMENTAR (immer, nie, ab SIZE; empty: the
# target file's kommentar) says when a comment is due. An edited comment
# keeps the earlier pushes' verdicts folded; every comment stays within
# 65 536 characters.
set -euo pipefail
dir=$1
here=$(dirname "$0")
# shellcheck source=texte.sh
. "$here/texte.sh" || exit 2
# The input wins; else the target file's key as the size run kept it
# (kommentar.txt), else immer.
given=${KOMMENTAR:-}
if [ -z "$given" ] && [ -f "$dir/kommentar.txt" ]; then
    IFS= read -r given <"$dir/kommentar.txt" || true
    given=${given:0:200}
fi
when=$(python3 "$here/bericht.py" schwelle "$dir" "${given:-immer}" \
    "$t_bytes" "$t_point") ||
    { printf "::error::$t_bad_comment\n" "$given"; exit 2; }
# The number is the report's word, and a fork writes the report: only a
# pull request whose head is the run's commit is taken.
pr=$(cat "$dir/pr.txt")
[[ $pr =~ ^[0-9]+$ ]] || { echo "::error::$t_no_pr"; exit 1; }
head=$(gh api "repos/$REPO/pulls/$pr" --jq .head.sha)
[ "$head" = "$SHA" ] ||
    { printf "::error::$t_other_head\n" "$pr" "$head" "$SHA"; exit 1; }
verdict=$(cat "$dir/urteil.txt")
case $verdict in
ok | warnung | gescheitert) ;;
*) echo "::error::$t_no_verdict"; exit 1 ;;
esac
case $verdict in
ok) word=$t_ok ;;
warnung) word=$t_warned ;;
*) word=$t_failed ;;
esac

# The check run: this run's own where a re-run finds it, else a new one,
# completed with the verdict. Only a GitHub App's token (the workflow's)
# may write one: without, it is told and the comment still goes out.
check="Murvelin$NAME"
id=$(gh api -X GET "repos/$REPO/commits/$SHA/check-runs" \
    -f check_name="$check" --paginate --slurp | python3 -c '
import json, sys
for page in json.load(sys.stdin):
    for c in page.get("check_runs") or []:
        if c.get("name") == sys.argv[1] and isinstance(c.get("id"), int):
            print(c["id"])
            sys.exit()' "$check") || id=
python3 -c '
import json, sys
json.dump({"name": sys.argv[1], "head_sha": sys.argv[2],
           "status": "in_progress"}, open(sys.argv[3], "w"))
' "$check" "$SHA" "$dir/check-neu.json"
[ -n "$id" ] || id=$(gh api -X POST "repos/$REPO/check-runs" \
    --input "$dir/check-neu.json" --jq .id) || id=
python3 "$here/bericht.py" check "$dir" "$verdict" "$NAME" "$t_heading" \
    "$word" "$t_cut" "$t_grown" "$t_no_lines"
if [[ ! $id =~ ^[0-9]+$ ]] || ! gh api -X PATCH "repos/$REPO/check-runs/$id" \
    --input "$dir/check.json" >/dev/null; then
    printf "::warning::$t_no_check\n" "$check"
fi

[ "$when" != nie ] || exit 0
# Below the threshold: the comment there says so with the new figures,
# and none is made.
quiet=
if [ "${when%% *}" = unter ]; then
    quiet=$(printf "$t_quiet" "${when#* }")
fi
# Only this token's own comments count: anyone can write the marker. The
# workflow's token cannot read /user, and it comments as github-actions[bot].
me=${BENUTZER:-}
[ -n "$me" ] || me=$(gh api user --jq .login 2>/dev/null) || me=
[ -n "$me" ] || me='github-actions[bot]'
# The newest comment of ours with this marker, and its verdict; its body
# to vorher.md, as data, for the pushes it keeps.
last=$(gh api "repos/$REPO/issues/$pr/comments" --paginate --slurp | python3 -c '
import json, re, sys
mark = re.compile(r"<!-- murvelin-groesse" + re.escape(sys.argv[1]) +
                  r" status=(ok|warnung|gescheitert) -->")
last, body = "", ""
for page in json.load(sys.stdin):
    for c in page:
        m = mark.match(c.get("body") or "")
        if m and (c.get("user") or {}).get("login") == sys.argv[2]:
            last, body = "%d %s" % (c["id"], m.group(1)), c["body"]
open(sys.argv[3], "w", encoding="utf-8").write(body)
print(last)' "$NAME" "$me" "$dir/vorher.md")
rank() { case $1 in ok) echo 0 ;; warnung) echo 1 ;; *) echo 2 ;; esac; }
edit=
if [ -n "$last" ] && { [ -n "$quiet" ] ||
    [ "$(rank "$verdict")" -le "$(rank "${last#* }")" ]; }; then
    edit=$dir/vorher.md
fi
# An edited comment keeps the pushes it replaced; a new one starts anew
# (the old one still shows its own).
python3 "$here/bericht.py" kommentar "$dir" "$verdict" "$NAME" "$quiet" \
    "$t_heading" "$t_ok" "$t_warned" "$t_failed" "$SHA" "$t_cut_comment" \
    "$t_earlier" "$edit"
if [ -n "$edit" ]; then
    gh api -X PATCH "repos/$REPO/issues/comments/${last%% *}" \
        -F body=@"$dir/kommentar.md" >/dev/null
elif [ -n "$quiet" ]; then
    printf "::notice::$t_no_comment\n" "${when#* }"
else
    gh pr comment "$pr" --repo "$REPO" --body-file "$dir/kommentar.md"
fi
