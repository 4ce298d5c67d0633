#!/bin/bash
# The one comment of a pull request, from the report a size run kept
# (FOLDER: pr.txt, urteil.txt, groesse.md): updated in place, or posted
# anew where the verdict got worse than the comment's (ok, warnung,
# gescheitert), since an edited comment notifies no one.
set -euo pipefail
dir=$1
# shellcheck source=texte.sh
. "$(dirname "$0")/texte.sh" || exit 2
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
# The fork wrote the report, and the comment goes out under this
# repository's token: its verdict line is the checked verdict's, never the
# report's own, and no @name in it notifies anyone (a zero-width joiner
# after the @).
python3 -c '
import re, sys
verdict, name, report, heading = sys.argv[1:5]
heads = dict(zip(("ok", "warnung", "gescheitert"), sys.argv[5:8]))
lines = open(report, encoding="utf-8", errors="replace").read().split("\n")
lines = lines[1:]
body = "\n".join([heading + heads[verdict]] + lines)
body = re.sub(r"(?<![A-Za-z0-9_])@(?=[A-Za-z0-9_-])", "@\u200d", body)
sys.stdout.write("<!-- murvelin-groesse%s status=%s -->\n%s" % (name, verdict, body))
' "$verdict" "$NAME" "$dir/groesse.md" "$t_heading" "$t_ok" "$t_warned" \
    "$t_failed" >"$dir/kommentar.md"
# Only this token's own comments count: anyone can write the marker. The
# workflow's token cannot read /user, and it comments as github-actions[bot].
me=${BENUTZER:-}
[ -n "$me" ] || me=$(gh api user --jq .login 2>/dev/null) || me=
[ -n "$me" ] || me='github-actions[bot]'
# The newest comment of ours with this marker, and its verdict.
last=$(gh api "repos/$REPO/issues/$pr/comments" --paginate --slurp | python3 -c '
import json, re, sys
mark = re.compile(r"<!-- murvelin-groesse" + re.escape(sys.argv[1]) +
                  r" status=(ok|warnung|gescheitert) -->")
last = ""
for page in json.load(sys.stdin):
    for c in page:
        m = mark.match(c.get("body") or "")
        if m and (c.get("user") or {}).get("login") == sys.argv[2]:
            last = "%d %s" % (c["id"], m.group(1))
print(last)' "$NAME" "$me")
rank() { case $1 in ok) echo 0 ;; warnung) echo 1 ;; *) echo 2 ;; esac; }
if [ -n "$last" ] && [ "$(rank "$verdict")" -le "$(rank "${last#* }")" ]; then
    gh api -X PATCH "repos/$REPO/issues/comments/${last%% *}" \
        -F body=@"$dir/kommentar.md" >/dev/null
else
    gh pr comment "$pr" --repo "$REPO" --body-file "$dir/kommentar.md"
fi
