#!/bin/bash
# The installer draws its banner in an 80x25 terminal, keys take it to its end
# with exit status 1, and the terminal is as it was.
#   start_key_exit.sh PROGRAM [ARGUMENTS...]   (default: a fixed disk C:)
. "$(dirname "$0")/lib.sh"

program=$1
shift
make_disk "$tmp/c"
[ $# -gt 0 ] || set -- --drive "C=$tmp/c" --start 'C:\'

start_pane 80 25 "$program" "$@"
wait_for_text "$title"
tmux -L "$socket" capture-pane -p -t "$target" | sed -n 9p | grep -qF "$title" ||
    fail "the title is not on row 8"
finish_install
expect_ended_and_restored 1
echo "PASS"
