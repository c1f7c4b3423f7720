#!/bin/bash
# In an 80x24 terminal the program says how to go on. Keys are dropped, but
# Ctrl-C asks the installer's question where it can be seen: N goes back to
# the message and the installation goes on once the terminal is 80x25; Y ends
# it.
#   small_window.sh PROGRAM
. "$(dirname "$0")/lib.sh"

program=$1
make_disk "$tmp/c"
question="Do you wish to terminate installation (Y/N)?"

start_pane 80 24 "$program" --drive "C=$tmp/c" --start 'C:\'
wait_for_text "needs 80x25, this one is 80x24"
pane_shows "Resize the terminal to at least 80x25," || fail "no word on resizing"
pane_shows "or press Ctrl-C to stop." || fail "no word on Ctrl-C"
tmux -L "$socket" send-keys -t "$target" Enter
tmux -L "$socket" send-keys -t "$target" C-c
wait_for_text "$question"
pane_shows "$title" || fail "the screen under the question is not shown"
tmux -L "$socket" send-keys -t "$target" n
wait_for_text "or press Ctrl-C to stop."
pane_shows "$question" && fail "the question stayed"
program_ended && fail "the Enter typed while too small reached the program"

tmux -L "$socket" send-keys -t "$target" C-c
wait_for_text "$question"
tmux -L "$socket" send-keys -t "$target" y
expect_ended_and_restored 1

# Once more, going on after the terminal has grown.
tmux -L "$socket" kill-server
rm -f "$tmp/go" "$tmp/status" "$tmp/output"
start_pane 80 24 "$program" --drive "C=$tmp/c" --start 'C:\'
wait_for_text "or press Ctrl-C to stop."
tmux -L "$socket" send-keys -t "$target" C-c
wait_for_text "$question"
tmux -L "$socket" send-keys -t "$target" n
wait_for_text "or press Ctrl-C to stop."
tmux -L "$socket" resize-window -t t -x 80 -y 25 || fail "cannot resize the window"
wait_for_text "$title"
finish_install
expect_ended_and_restored 1
echo "PASS"
