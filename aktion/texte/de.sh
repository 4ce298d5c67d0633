# shellcheck shell=bash
# The texts of the actions' scripts in German, printf formats: a value goes
# in as an argument, never into the format. en.sh has the same names.
t_no_history='Murvelin braucht die Geschichte des Repositorys: actions/checkout mit fetch-depth: 0'
t_bad_base="basis: notizen oder artefakt, nicht '%s'"
t_no_targets='keine Zieldatei %s (murvelin_track() schreibt build/murvelin.toml)'
t_no_log='der Build hat kein Log geschrieben fuer: %s (ruft er murvelin_track() auf?); pruefen: true zaehlt und prueft die Ziele in diesem Schritt'
t_no_log_report='Der Build hat kein Log geschrieben fuer: %s (ruft er `murvelin_track()` auf?); `pruefen: true` zaehlt und prueft die Ziele in diesem Schritt.'
t_heading='### Programmspeicher: '
t_ok=':white_check_mark: in Ordnung'
t_warned=':warning: mit Warnung'
t_failed=':x: gescheitert'
t_no_pr='keine Nummer eines Pull Requests'
t_other_head='der Bericht gilt nicht fuer Pull Request %s (%s, nicht %s)'
t_no_verdict='kein Urteil im Bericht'
t_bad_comment="kommentar: immer, nie oder ab GROESSE (ab 64, ab 1K, ab 0,5%%), nicht '%s'"
t_bytes='%s Bytes'
t_point=','
t_quiet='Keine deutliche Aenderung: kein Ziel hat sich um %s oder mehr geaendert.'
t_no_comment='keine deutliche Aenderung (keine um %s): kein Kommentar'
t_no_check='der Check-Lauf %s liess sich nicht schreiben: das braucht den Token einer GitHub-App mit checks: write (etwa github.token)'
t_cut='%s Zeilen weggelassen (GitHub nimmt hoechstens 65535 Zeichen); der ganze Bericht liegt im Artefakt groesse-bericht%s.'
t_cut_comment='%s Zeilen weggelassen (ein Kommentar nimmt hoechstens 65536 Zeichen); der ganze Bericht liegt im Artefakt groesse-bericht%s.'
t_cut_summary='%s Zeilen weggelassen (eine Zusammenfassung nimmt hoechstens 1 MiB); der ganze Bericht liegt im Artefakt groesse-bericht%s (vollstaendig.md).'
t_earlier='Fruehere Staende (%s)'
t_grown='%s Bytes: %s'
t_no_lines='ohne Zeileninformation (.debug_line): keine Anmerkungen'
