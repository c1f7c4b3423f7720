#!/bin/bash
# A terminal type without a description here (a newer terminal's own, or a
# made-up one) is drawn as the xterm family, with a note; TERM unset is
# refused with a word that names the variable.
#   terminal_fallback.sh PROGRAM TERM|unset
. "$(dirname "$0")/lib.sh"

program=$1
term=$2
make_disk "$tmp/c"

if [ "$term" = unset ]; then
    start_pane 80 25 env -u TERM "$program" --drive "C=$tmp/c" --start 'C:\'
    wait_until "the program to end" program_ended
    [ "$(cat "$tmp/status")" = 2 ] || fail "exit status $(cat "$tmp/status"), expected 2"
    pane_shows "install: TERM is not set" || fail "no word on TERM"
    echo "PASS"
    exit 0
fi

infocmp "$term" >/dev/null 2>&1 && { echo "SKIP: $term has a description here"; exit 0; }
PANE_ENV="TERM=$term"
start_pane 80 25 "$program" --drive "C=$tmp/c" --start 'C:\'
wait_for_text "$title"
# The banner's frame is drawn, so the screen is one the cursor moves on.
pane_shows "▄▄▄▄" || pane_shows "████" || fail "the banner's frame is not drawn"
finish_install
expect_ended_and_restored 1
# The note is wider than the pane: its start is enough.
pane_shows "install: no terminal description for TERM=$term;" ||
    fail "no note of the fallback"
echo "PASS"
