#!/bin/sh
# The real-mode stub and the run time in DOSBox: platform/dos/tests/probe.cpp reports what it
# found in PROBE.TXT and ends with status 7, which the batch file must see; the same program
# asking for more memory than DOS has must refuse to start with a message and status 4.
#   stub_probe.sh PROBE.EXE PROBE_BIG.EXE
set -eu
. "$(dirname "$0")/lib.sh"
dosbox_or_skip
probe=$1
probe_big=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-stub.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/c"
cp "$probe" "$tmp/c/PROBE.EXE"
cp "$probe_big" "$tmp/c/BIG.EXE"
dos_lines "$tmp/c/RUN.BAT" '@echo off' 'echo STUB-MARKER' 'PROBE' \
    'IF ERRORLEVEL 8 GOTO wrong' 'IF ERRORLEVEL 7 GOTO seven' ':wrong' \
    'echo wrong > ERRLVL.TXT' 'GOTO big' ':seven' 'echo seven > ERRLVL.TXT' ':big' \
    'BIG > REFUSED.TXT' 'IF ERRORLEVEL 5 GOTO end' 'IF ERRORLEVEL 4 echo four > BIGLVL.TXT' ':end'
dosbox_run 60 "$tmp/c" RUN.BAT || { cat "$tmp/dosbox.log"; echo "FAIL: DOSBox did not end"; exit 1; }

fail() {
    echo "FAIL: $1"
    for f in PROBE.TXT ERRLVL.TXT BIGLVL.TXT; do
        [ -e "$tmp/c/$f" ] && { echo "--- $f"; cat "$tmp/c/$f"; }
    done
    exit 1
}
expect() {
    tr -d '\r' <"$tmp/c/PROBE.TXT" | grep -qx "$1" || fail "PROBE.TXT lacks \"$1\""
}
[ -e "$tmp/c/PROBE.TXT" ] || fail "PROBE.TXT was not written"
expect "constructor: ran"
expect "dos: 5.0"
expect "marker: row [0-9]*"
expect "ticks: running"
expect "big: equal"
expect "bios: Q 1E"
[ "$(tr -d '\r ' <"$tmp/c/ERRLVL.TXT")" = seven ] || fail "ERRORLEVEL was not 7"
# DOS writes nothing of the refusal into the redirected standard output: it goes to standard
# error, which is the console; the status alone shows here.
[ -e "$tmp/c/BIGLVL.TXT" ] || fail "the program that needs more memory did not end with status 4"
tr -d '\r' <"$tmp/c/PROBE.TXT" | grep '^memory:'
echo "PASS"
