#!/usr/bin/env bash
# The Windows bench's Ctrl+C in a real terminal: kr29-bench-demo.exe under Wine in tmux, eight
# simulated instruments being written. Its live rows are drawn over in place; the first Ctrl+C
# only asks; the second stops every write, closes every record with the operator's word and
# ends with exit code 130.
# Wine turns the terminal's Ctrl+C into the console's CTRL_C_EVENT, which a headless
# GenerateConsoleCtrlEvent cannot send. Run by scripts/windows-test with WINEPREFIX set.
set -euo pipefail
bench_exe=$1
work=$(mktemp -d)
socket="$work/tmux.sock"
journal="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Local/kr29-flasher/demo-journal.csv"
tmux_() { tmux -S "$socket" "$@"; }
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() {
  echo "bench Ctrl+C under Wine: $*" >&2
  tmux_ capture-pane -p -t bench 2>/dev/null | grep -v '^$' | tail -12 >&2 || true
  exit 1
}
# Waits (as a hang guard, not a measure) until the screen shows `text`.
wait_for_screen() {
  for _ in $(seq 300); do
    tmux_ capture-pane -p -t bench 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "the screen never showed: $1"
}
closed_with() { grep -c ",closed,.*,$1," "$journal" 2>/dev/null || true; }

rm -f "$journal"
tmux_ new-session -d -s bench -x 100 -y 20 \
  "wine '$bench_exe' --sim 8; echo \$? >'$work/exit'; sleep 30"
wait_for_screen "Найдено 8 приборов. Записать прошивку"
tmux_ send-keys -t bench да Enter
wait_for_screen "запись "
# Frames come ten times a second: once sim-1's count has moved, the screen shows a later
# frame, and sim-1's row only once unless the frames went below each other.
sim1_rows() { tmux_ capture-pane -p -t bench | sed -n 's|^ sim-1 .*запись \([0-9]*\)/.*|\1|p'; }
first=$(sim1_rows | tail -1)
for _ in $(seq 300); do
  [ "$(sim1_rows | tail -1)" != "$first" ] && break
  sleep 0.1
done
[ "$(sim1_rows | tail -1)" != "$first" ] || fail "sim-1's row never moved on from $first blocks"
[ "$(sim1_rows | wc -l)" = 1 ] || fail "the live rows were not drawn over in place: sim-1 shown $(sim1_rows | wc -l) times"
tmux_ send-keys -t bench C-c
wait_for_screen "Ctrl+C ещё раз в течение 5 с"
[ "$(closed_with '[^,]*')" = 0 ] || fail "the first Ctrl+C closed a record"
tmux_ send-keys -t bench C-c
for _ in $(seq 300); do [ -s "$work/exit" ] && break; sleep 0.1; done
[ -s "$work/exit" ] || fail "the bench did not end after the second Ctrl+C"
[ "$(cat "$work/exit")" = 130 ] || fail "exit code $(cat "$work/exit"), not 130"
[ "$(closed_with 'Остановлено оператором')" = 8 ] ||
  fail "not every record closed with the operator's word: $(cut -d, -f1,2,13 "$journal" | tr '\n' ' ')"
echo "the first Ctrl+C asked, the second stopped all eight writes: exit 130, every record closed"
