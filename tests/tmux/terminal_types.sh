#!/bin/bash
# Under each terminal type the key decoder knows: the cursor shows in the
# directory field, and on leaving the terminal is as it was. Where the
# terminal has no alternate screen the last screen is cleared and the cursor
# waits on the bottom line. A terminal that cannot place the cursor is
# refused with status 2.
#   terminal_types.sh PROGRAM TERM
. "$(dirname "$0")/lib.sh"

program=$1
term=$2
mkdir -p "$tmp/c" "$tmp/disk1"
printf '%s\r\n' '@DEFINEPROJECT' '@NAME = "Tmux"' '@VERSION = "1"' '@OUTDRIVE = C' \
    '@SUBDIR = "TMUX"' '@REQUIRES @HARDDISK' '@ENDPROJECT' \
    '@DEFINEDISK @LABEL = "Disk 1" @ENDDISK' \
    '@GETSUBDIR' '@PROMPT = " Install into: "' '@ENDSUBDIR' >"$tmp/disk1/INSTALL.DAT"

PANE_ENV="TERM=$term"
start_pane 80 25 "$program" --floppy "A=$tmp/disk1" --drive "C=$tmp/c" --start 'A:\'

if ! infocmp -1 "$term" | grep -q 'cup='; then
    # No screen can be drawn where the cursor cannot be placed.
    wait_until "the program to end" program_ended
    [ "$(cat "$tmp/status")" = 2 ] || fail "exit status $(cat "$tmp/status"), expected 2"
    pane_shows "install: cannot use the terminal type \"$term\"" || fail "no word on the terminal"
    echo "PASS"
    exit 0
fi
wait_for_text "Ombrel"
tmux -L "$socket" send-keys -t "$target" Enter
wait_for_text "Install into:"
cursor_shown() { [ "$(pane_format '#{cursor_flag}')" = 1 ]; }
wait_until "the cursor to show in the directory field" cursor_shown
# Insert switches between the two cursors; either way it stays visible.
tmux -L "$socket" send-keys -t "$target" IC
sleep 0.2
cursor_shown || fail "the cursor went after Insert"
tmux -L "$socket" send-keys -t "$target" IC
sleep 0.2
cursor_shown || fail "the cursor went after the second Insert"
tmux -L "$socket" send-keys -t "$target" Enter
wait_for_text "Installation complete."
tmux -L "$socket" send-keys -t "$target" Enter
expect_ended_and_restored 1

if ! infocmp -1 "$term" | grep -q 'smcup='; then
    blank() { ! tmux -L "$socket" capture-pane -p -t "$target" | grep -q '[^[:space:]]'; }
    wait_until "the last screen to be cleared" blank
    [ "$(pane_format '#{cursor_y}')" = 24 ] ||
        fail "the cursor is on row $(pane_format '#{cursor_y}'), not the bottom one"
fi
echo "PASS"
