#!/bin/bash
# When the installer's disk prompt comes back unchanged, the launcher says
# which disk is in and which keys change it; Ctrl-F5 changes it as Ctrl-F4
# does.
#   disk_prompt.sh PROGRAM
. "$(dirname "$0")/lib.sh"

program=$1
mkdir -p "$tmp/c" "$tmp/disk1"
make_disk "$tmp/disk2"

start_pane 80 26 "$program" --floppy "A=$tmp/disk1,$tmp/disk2" --drive "C=$tmp/c" --start 'C:\'
wait_for_text "$title"
tmux -L "$socket" send-keys -t "$target" Enter
wait_for_text "place Master Distribution Disk 1 in drive A:"
pane_shows "Ctrl-F5" && fail "a note at the first prompt"
tmux -L "$socket" send-keys -t "$target" Enter
wait_for_text "Disk 1 of 2 is in A:; Ctrl-F4 or Ctrl-F5 puts the next one in"
tmux -L "$socket" send-keys -t "$target" C-F5
wait_for_text "(disk 2 of 2)"
program_ended && fail "Ctrl-F5 reached the program as a key"
tmux -L "$socket" send-keys -t "$target" Enter
wait_for_text "Installation complete."
tmux -L "$socket" send-keys -t "$target" Enter
expect_ended_and_restored 1
echo "PASS"
