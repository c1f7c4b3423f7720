#!/bin/bash
# A program that crashes (a fault, abort, an uncaught exception) or calls
# exit() with the terminal taken over still leaves the terminal as it was.
#   crash_restores.sh PROGRAM [ARGUMENTS...]
# The test card shows its title and crashes at the first key.
. "$(dirname "$0")/lib.sh"

start_pane 80 25 "$@"
wait_for_text "Ombrel installation"  # the test card's title
tmux -L "$socket" send-keys -t "$target" Enter
wait_until "the program to end" program_ended
status=$(cat "$tmp/status")
[ "$status" != 0 ] || fail "the crash ended with status 0"
expect_ended_and_restored "$status"
echo "PASS (status $status)"
