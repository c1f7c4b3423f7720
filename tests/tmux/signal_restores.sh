#!/bin/bash
# A signal that ends the program (SIGTERM, SIGHUP, ...) still gives the
# terminal back, and the program ends by that signal.
#   signal_restores.sh SIGNAL PROGRAM [ARGUMENTS...]
. "$(dirname "$0")/lib.sh"

signal=$1
program=$2
shift 2
make_disk "$tmp/c"
[ $# -gt 0 ] || set -- --drive "C=$tmp/c" --start 'C:\'

start_pane 80 25 "$program" "$@"
wait_for_text "$title"
kill "-$signal" "$(program_pid)" || fail "cannot send SIG$signal"
expect_ended_and_restored $((128 + $(kill -l "$signal")))
echo "PASS"
