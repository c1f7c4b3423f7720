#!/bin/bash
# In a 70x20 terminal the program says what it needs; once the terminal is
# 80x25 it shows its screen and goes on.
#   too_small.sh PROGRAM [ARGUMENTS...]
. "$(dirname "$0")/lib.sh"

program=$1
shift
make_disk "$tmp/c"
[ $# -gt 0 ] || set -- --drive "C=$tmp/c" --start 'C:\'

start_pane 70 20 "$program" "$@"
wait_for_text "needs 80x25, this one is 70x20"
# A key typed while the screen cannot be seen is dropped.
tmux -L "$socket" send-keys -t "$target" Enter
tmux -L "$socket" resize-window -t t -x 80 -y 25 || fail "cannot resize the window"
wait_for_text "$title"
pane_shows "needs 80x25" && fail "the message stayed"
program_ended && fail "the key typed while too small reached the program"
finish_install
expect_ended_and_restored 1
echo "PASS"
