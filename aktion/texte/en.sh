# shellcheck shell=bash
# The texts of the actions' scripts in English, printf formats: a value
# goes in as an argument, never into the format. de.sh has the same names.
t_no_history='Murvelin needs the history of the repository: actions/checkout with fetch-depth: 0'
t_bad_base="basis: notizen or artefakt, not '%s'"
t_no_targets='no target file %s (murvelin_track() writes build/murvelin.toml)'
t_no_log='the build wrote no log for: %s (does it call murvelin_track()?); pruefen: true counts and checks the targets in this step'
t_no_log_report='The build wrote no log for: %s (does it call `murvelin_track()`?); `pruefen: true` counts and checks the targets in this step.'
t_heading='### Program memory: '
t_ok=':white_check_mark: ok'
t_warned=':warning: with warnings'
t_failed=':x: failed'
t_no_pr='no pull request number'
t_other_head='the report is not for pull request %s (%s, not %s)'
t_no_verdict='no verdict in the report'
t_bad_comment="kommentar: immer, nie or ab SIZE (ab 64, ab 1K, ab 0,5%%), not '%s'"
t_bytes='%s bytes'
t_point='.'
t_quiet='No significant change: no target changed by %s or more.'
t_no_comment='no significant change (none by %s): no comment'
t_no_check='could not write the check run %s: that needs a GitHub App token with checks: write (such as github.token)'
t_cut='%s lines left out (GitHub takes at most 65535 characters); the full report is in the artifact groesse-bericht%s.'
t_cut_comment='%s lines left out (a comment takes at most 65536 characters); the full report is in the artifact groesse-bericht%s.'
t_cut_summary='%s lines left out (a job summary takes at most 1 MiB); the full report is in the artifact groesse-bericht%s (vollstaendig.md).'
t_earlier='Earlier pushes (%s)'
t_grown='%s bytes: %s'
t_no_lines='no line information (.debug_line): no annotations'
