# shellcheck shell=bash
# Sourced by the actions' scripts: the texts of the language MURVELIN_SPRACHE
# names (the input sprache), German where it names none. Another value is
# told, in both languages, and the sourcing fails (status 1).
case ${MURVELIN_SPRACHE:-de} in
de | en) . "$(dirname "${BASH_SOURCE[0]}")/texte/${MURVELIN_SPRACHE:-de}.sh" ;;
*)
    printf "::error::sprache: de oder en, nicht '%s' / language: de or en, not '%s'\n" \
        "$MURVELIN_SPRACHE" "$MURVELIN_SPRACHE"
    return 1
    ;;
esac
