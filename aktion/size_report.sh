#!/bin/bash
# The flow of action.yml after the project's build: gate (where asked),
# notes or the logs' artifact, and on a pull request the comparison with
# its merge base. Its status and report go to GITHUB_OUTPUT; it never
# fails itself, so that every later step keeps what it made.
set -u
status=0
worst() { # a status: the worse of it and the flow's so far
    [ "$1" -gt "$status" ] && status=$1
    return 0
}
logs="$RUNNER_TEMP/groesse-logs" bericht="$RUNNER_TEMP/groesse-bericht"
mkdir -p "$logs" "$bericht"
echo "bericht=$bericht/groesse.md" >>"$GITHUB_OUTPUT"
finish() {
    echo "status=$status" >>"$GITHUB_OUTPUT"
    exit 0
}
# shellcheck source=texte.sh
. "$(dirname "$0")/texte.sh" || { worst 2; finish; }
case $BASIS in
notizen | artefakt) ;;
*)
    printf "::error::$t_bad_base\n" "$BASIS"
    worst 2
    finish
    ;;
esac
if [ ! -f "$ZIELE" ]; then
    printf "::error::$t_no_targets\n" "$ZIELE"
    worst 2
    finish
fi

# A checkout without persist-credentials leaves git no token (the build
# cannot read it): the fetches and pushes here get it from the
# environment, as actions/checkout would have configured it.
if [ -n "${GH_TOKEN:-}" ] && [ -n "${GITHUB_SERVER_URL:-}" ] &&
    ! git config --get-regexp '^http\..*\.extraheader$' >/dev/null 2>&1; then
    export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0="http.$GITHUB_SERVER_URL/.extraheader"
    GIT_CONFIG_VALUE_0="AUTHORIZATION: basic $(printf 'x-access-token:%s' "$GH_TOKEN" | base64 | tr -d '\n')"
    export GIT_CONFIG_VALUE_0
fi

# This build's figures: counted here, or by the build's own gate.
notes=()
if [ "$BASIS" = notizen ]; then
    git config user.name >/dev/null || git config user.name "murvelin"
    git config user.email >/dev/null ||
        git config user.email "murvelin@users.noreply.github.com"
    murvelin-verlauf --git-fetch origin || worst 2
    notes=(--git)
fi
missing=
if [ "$PRUEFEN" = true ]; then
    murvelin-verlauf --ziele "$ZIELE" --pruefen "${notes[@]}"
    worst $?
else
    # The build's own gate (murvelin_track()) wrote the logs: a target it
    # wrote none for is named, with the way out, not left to the
    # comparison's "no such file". The table is read here, not shown: in
    # German, whatever the report's language.
    table=$(MURVELIN_SPRACHE=de murvelin-verlauf --ziele "$ZIELE" "${notes[@]}")
    worst $?
    missing=$(printf '%s\n' "$table" |
        sed -n 's/^\(.*[^ ]\)  *-  *-  *-  kein Eintrag$/\1/p' | tr '\n' ' ')
    missing=${missing% }
    if [ -n "$missing" ]; then
        printf "::error::$t_no_log\n" "$missing"
        worst 2
    fi
fi
if [ "$BASIS" = notizen ] && [ "$EVENT" = push ] &&
    [ "$REF" = "refs/heads/$DEFAULT_BRANCH" ]; then
    murvelin-verlauf --git-push origin || worst 2
fi

# The logs as the target file names them, below its folder: a base
# folder for later pull requests, whatever upload-artifact keeps of paths.
if [ "$BASIS" = artefakt ]; then
    here=$(dirname "$ZIELE")
    (cd "$here" && find . \( -name '*.groesse.log' -o -name '*.symbole.tsv' -o -name '*.stapel.pfad' -o -name '*.anteile.tsv' \
        -o -name '*.fingerabdruck' \) \
        -type f -exec cp --parents {} "$logs/" \;) || worst 2
fi

[ "$EVENT" = pull_request ] || finish

echo "$PR" >"$bericht/pr.txt"
# What the target file says beyond what murvelin-verlauf reads for the
# comparison, read with Python's TOML reader where it has one (3.11 on):
# its kommentar (a line "kommentar<TAB>VALUE"), and of each target with
# an ELF file its ELF file and the listing beside its log, below the
# file's folder ("elf<TAB>NAME<TAB>ELF<TAB>LISTING"). A value with a tab
# or a line end in it is left out.
info=$(python3 -c '
import sys
try:
    import tomllib
except ImportError:
    sys.exit()
with open(sys.argv[1], "rb") as f:
    t = tomllib.load(f)
ok = lambda v: isinstance(v, str) and v and not set(v) & set("\t\n\r")
given = t.get("kommentar", t.get("comment"))
if ok(given):
    print("kommentar\t" + given)
for name, target in (t.get("ziel") or t.get("target") or {}).items():
    if not isinstance(target, dict):
        continue
    elf = target.get("elf")
    log = target.get("log") or (target.get("hex") or elf or "")
    if not ok(elf) or not ok(log) or not ok(name):
        continue
    if not target.get("log"):
        log = log.rsplit(".", 1)[0] if "." in log.rsplit("/", 1)[-1] else log
        log += ".groesse.log"
    for end in (".groesse.log", ".log"):
        if log.endswith(end):
            log = log[:-len(end)]
            break
    print("elf\t%s\t%s\t%s" % (name, elf, log + ".symbole.tsv"))
' "$ZIELE" 2>/dev/null) || info=
given=$(printf '%s\n' "$info" | sed -n 's/^kommentar\t//p' | head -1)
[ -z "$given" ] || printf '%s\n' "$given" >"$bericht/kommentar.txt"
if [ "$BASIS" = notizen ]; then
    git fetch -q origin "$BASE" || worst 2
    basis="git:origin/$BASE"
else
    # The logs of the merge base's last run, or of its nearest first-parent
    # ancestor that has one.
    git fetch -q origin "$BASE" || worst 2
    from=$(git merge-base "origin/$BASE" HEAD) || worst 2
    found=
    for c in $(git rev-list --first-parent --max-count=50 "$from"); do
        run=$(gh run list --commit "$c" --workflow "$WORKFLOW" --event push \
            --limit 1 --json databaseId --jq '.[0].databaseId')
        if [ -n "$run" ] && [ "$run" != null ] &&
            gh run download "$run" --name "groesse$NAME" --dir "$RUNNER_TEMP/basis"; then
            found=$c
            break
        fi
    done
    # The report names the base by its commit.
    basis="$RUNNER_TEMP/basis-${found:0:7}"
    [ -n "$found" ] || basis="$RUNNER_TEMP/basis-keine"
    mkdir -p "$RUNNER_TEMP/basis"
    mv "$RUNNER_TEMP/basis" "$basis"
fi
if [ -n "$missing" ]; then
    # Nothing to compare: the report says why.
    {
        printf '%s%s\n\n' "$t_heading" "$t_failed"
        printf "$t_no_log_report\n" "$missing"
    } | tee "$bericht/groesse.md" >>"$GITHUB_STEP_SUMMARY"
else
    compared=0
    murvelin-verlauf --ziele "$ZIELE" --vergleich "$basis" --markdown \
        >"$bericht/groesse.md" || compared=$?
    worst $compared
    # The comment stays under GitHub's limit; the job summary has every
    # target within the summary's 1 MiB (its least important rows left
    # out where more), and the artifact the whole report.
    murvelin-verlauf --ziele "$ZIELE" --vergleich "$basis" --markdown \
        --vollstaendig >"$bericht/vollstaendig.md" || true
    python3 "$(dirname "$0")/bericht.py" zusammenfassung "$bericht" \
        "$GITHUB_STEP_SUMMARY" "$t_cut_summary" "$NAME" || true
    # Each target's largest change, for the comment's threshold, from the
    # figures programs read: a line per target, its change in bytes
    # either way, its base figure and its name, tab separated (a new or
    # removed target changed by all of it).
    murvelin-verlauf --ziele "$ZIELE" --vergleich "$basis" --json 2>/dev/null |
        python3 -c '
import json, sys
most = {}
for t in json.load(sys.stdin)["targets"]:
    before, after = t.get("before"), t.get("after")
    change = abs((after or 0) - (before or 0))
    name = " ".join(str(t.get("target")).split())
    if change >= most.get(name, (-1, 0))[0]:
        most[name] = (change, before or 0)
for name, (change, base) in most.items():
    print("%d\t%d\t%s" % (change, base, name))
' >"$bericht/aenderung.txt" || rm -f "$bericht/aenderung.txt"
    # Each ELF target's symbols against the base's listing, with where
    # the changed ones begin in the source (the check run's annotations):
    # symbole/N.json, N counting the targets, the target's name in
    # symbole/N.ziel. Paths are relative to the working folder, the
    # repository. The base's listing lies in the base folder, or in the
    # notes with the target's base figure.
    here=$(dirname "$ZIELE")
    n=0
    while IFS=$'\t' read -r kind name elf listing; do
        { [ "$kind" = elf ] && [ -f "$here/$elf" ]; } || continue
        if [ "$BASIS" = artefakt ]; then
            against=("$basis/$listing")
            [ -f "${against[0]}" ] || continue
        else
            against=("$basis" --ziel "$name")
        fi
        n=$((n + 1))
        mkdir -p "$bericht/symbole"
        printf '%s\n' "$name" >"$bericht/symbole/$n.ziel"
        murvelin-verlauf --symbole "$here/$elf" --gegen "${against[@]}" \
            --json >"$bericht/symbole/$n.json" 2>/dev/null ||
            rm -f "$bericht/symbole/$n.json" "$bericht/symbole/$n.ziel"
    done <<<"$info"
fi
# The verdict the comment's marker carries: a worse one is a new comment.
if [ "$status" -ne 0 ]; then
    echo gescheitert >"$bericht/urteil.txt"
elif head -1 "$bericht/groesse.md" | grep -q ':warning:'; then
    echo warnung >"$bericht/urteil.txt"
else
    echo ok >"$bericht/urteil.txt"
fi
finish
