#!/bin/bash
# The program draws its first screen in an 80x25 terminal, a key ends it with
# exit status 1, and the terminal is as it was.
#   start_key_exit.sh PROGRAM [ARGUMENTS...]   (default: a fixed disk C:)
. "$(dirname "$0")/lib.sh"

program=$1
shift
mkdir -p "$tmp/c"
[ $# -gt 0 ] || set -- --drive "C=$tmp/c" --start 'C:\'

start_pane 80 25 "$program" "$@"
wait_for_text "$title"
tmux -L "$socket" capture-pane -p -t "$target" | head -n 1 | grep -qF "$title" ||
    fail "the title is not on row 0"
tmux -L "$socket" send-keys -t "$target" Enter
expect_ended_and_restored 1
echo "PASS"
