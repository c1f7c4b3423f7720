#!/bin/bash
# Dialogs answered by real keys: the Ctrl-Break question answered N leaves the
# screen as it was; a disk taken out under the script gives the Retry/Abort
# question, and R reads on once the disk is back.
#   dialogs.sh PROGRAM
. "$(dirname "$0")/lib.sh"

program=$1
mkdir -p "$tmp/c" "$tmp/disk1" "$tmp/disk2"
# The script is longer than one read block, so the compile pass reads it again
# after the pause in its welcome text.
{
    printf '%s\r\n' '@DEFINEPROJECT' '@NAME = "Tmux"' '@VERSION = "1"' '@OUTDRIVE = C' \
        '@SUBDIR = "TMUX"' '@REQUIRES @HARDDISK' '@ENDPROJECT' '@WELCOME' 'Welcome text' \
        '@PAUSE' '@ENDWELCOME'
    for i in $(seq 1 40); do printf '/* padding line %02d of the script ........ */\r\n' "$i"; done
    printf '%s\r\n' '@DEFINEDISK @LABEL = "Disk 1" @ENDDISK'
} >"$tmp/disk1/INSTALL.DAT"

start_pane 80 25 "$program" --floppy "A=$tmp/disk1,$tmp/disk2" --drive "C=$tmp/c" --start 'A:\'
wait_for_text "$title"

# Ctrl-Break on the banner, answered N.
before=$(tmux -L "$socket" capture-pane -p -e -t "$target")
tmux -L "$socket" send-keys -t "$target" C-c
wait_for_text "Do you wish to terminate installation (Y/N)?"
tmux -L "$socket" send-keys -t "$target" n
wait_until "the question to go" sh -c "! tmux -L '$socket' capture-pane -p -t '$target' | grep -qF 'terminate installation'"
after=$(tmux -L "$socket" capture-pane -p -e -t "$target")
[ "$before" = "$after" ] || fail "the screen differs after the question"

# On to the welcome text; at its pause the disk is changed under the script.
tmux -L "$socket" send-keys -t "$target" Enter
wait_for_text "█Welcom"  # the rest of the line is under the pause box
tmux -L "$socket" send-keys -t "$target" C-F4
wait_for_text "(disk 2 of 2)"
tmux -L "$socket" send-keys -t "$target" Enter
wait_for_text "Do you want to Retry or Abort (R/A)?"
pane_shows "Disk Error on Drive A: Drive not ready" || fail "no disk error text"
pane_shows "Unable to access disk drive." || fail "no read failure text"
tmux -L "$socket" send-keys -t "$target" C-F4
wait_for_text "(disk 1 of 2)"
tmux -L "$socket" send-keys -t "$target" r
wait_for_text "Installation complete."
tmux -L "$socket" send-keys -t "$target" Enter
expect_ended_and_restored 1
echo "PASS"
