#!/bin/bash
# Ctrl-F4 puts the next medium into the removable drive and says which is in:
# on the line below the screen in a taller terminal, for a moment over the
# bottom row in an 80x25 one. It is no key for the program.
#   ctrl_f4.sh PROGRAM
. "$(dirname "$0")/lib.sh"

program=$1
mkdir -p "$tmp/disk1" "$tmp/disk2"
make_disk "$tmp/c"

start_pane 80 26 "$program" --floppy "A=$tmp/disk1,$tmp/disk2" --drive "C=$tmp/c" --start 'C:\'
wait_for_text "$title"
tmux -L "$socket" send-keys -t "$target" C-F4
wait_for_text "(disk 2 of 2)"
row_26=$(tmux -L "$socket" capture-pane -p -t "$target" | sed -n 26p)
[ "$row_26" = "A: $tmp/disk2 (disk 2 of 2)" ] || fail "row 26 is \"$row_26\""

tmux -L "$socket" resize-window -t t -x 80 -y 25 || fail "cannot resize the window"
tmux -L "$socket" send-keys -t "$target" C-F4
wait_for_text "(disk 1 of 2)"
row_25=$(tmux -L "$socket" capture-pane -p -t "$target" | sed -n 25p)
[ "${row_25%% *}" = "A:" ] || fail "row 25 is \"$row_25\""
note_gone() { ! pane_shows "(disk 1 of 2)"; }
wait_until "the note over the bottom row to go" note_gone
program_ended && fail "Ctrl-F4 reached the program as a key"

finish_install
expect_ended_and_restored 1
echo "PASS"
