#!/bin/bash
# The one comment of a pull request, from the report a size run kept
# (FOLDER: pr.txt, urteil.txt, groesse.md): updated in place, or posted
# anew where the verdict got worse than the comment's (ok, warnung,
# gescheitert), since an edited comment notifies no one.
set -euo pipefail
dir=$1
# The number is the report's word, and a fork writes the report: only a
# pull request whose head is the run's commit is taken.
pr=$(cat "$dir/pr.txt")
[[ $pr =~ ^[0-9]+$ ]] || { echo "::error::keine Nummer eines Pull Requests"; exit 1; }
head=$(gh api "repos/$REPO/pulls/$pr" --jq .head.sha)
[ "$head" = "$SHA" ] ||
    { echo "::error::der Bericht gilt nicht fuer Pull Request $pr ($head, nicht $SHA)"; exit 1; }
verdict=$(cat "$dir/urteil.txt")
case $verdict in
ok | warnung | gescheitert) ;;
*) echo "::error::kein Urteil im Bericht"; exit 1 ;;
esac
{ echo "<!-- murvelin-groesse$NAME status=$verdict -->"; cat "$dir/groesse.md"; } >"$dir/kommentar.md"
# The newest comment with this marker, and its verdict.
last=$(gh api "repos/$REPO/issues/$pr/comments" --paginate --slurp | python3 -c '
import json, re, sys
mark = re.compile(r"<!-- murvelin-groesse" + re.escape(sys.argv[1]) +
                  r" status=(ok|warnung|gescheitert) -->")
last = ""
for page in json.load(sys.stdin):
    for c in page:
        m = mark.match(c.get("body") or "")
        if m:
            last = "%d %s" % (c["id"], m.group(1))
print(last)' "$NAME")
rank() { case $1 in ok) echo 0 ;; warnung) echo 1 ;; *) echo 2 ;; esac; }
if [ -n "$last" ] && [ "$(rank "$verdict")" -le "$(rank "${last#* }")" ]; then
    gh api -X PATCH "repos/$REPO/issues/comments/${last%% *}" \
        -F body=@"$dir/kommentar.md" >/dev/null
else
    gh pr comment "$pr" --repo "$REPO" --body-file "$dir/kommentar.md"
fi
