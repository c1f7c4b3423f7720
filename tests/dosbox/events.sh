#!/bin/sh
# The INT 24h and INT 23h plumbing in DOSBox (platform/dos/tests/events.cpp): the real-mode
# recorders answer Fail, the installer's critical-error handler gets AX and DI after the
# failing call and only once, the break handler is called at the next service and taken away,
# and a break without a handler ends the program with status 1.
#   events.sh EVENTS.EXE
set -eu
. "$(dirname "$0")/lib.sh"
dosbox_or_skip
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-events.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/c"
cp "$1" "$tmp/c/EVENTS.EXE"
dos_lines "$tmp/c/RUN.BAT" '@echo off' 'EVENTS' 'IF ERRORLEVEL 2 GOTO other' \
    'IF ERRORLEVEL 1 GOTO one' ':other' 'echo other > ERRLVL.TXT' 'GOTO end' ':one' \
    'echo one > ERRLVL.TXT' ':end'
dosbox_run 60 "$tmp/c" RUN.BAT || { echo "FAIL: DOSBox did not end"; exit 1; }
[ -e "$tmp/c/EVENTS.TXT" ] || { echo "FAIL: EVENTS.TXT was not written"; exit 1; }
tr -d '\r' <"$tmp/c/EVENTS.TXT" >"$tmp/events.txt"
cat >"$tmp/expected.txt" <<'TEXT'
critical answer: 3
critical before the call: 0
failed call: 1
critical: 1 calls, AX 1A02, DI 0002
critical after the next call: 1 calls
break before the call: 0
break: 1 calls
TEXT
diff "$tmp/expected.txt" "$tmp/events.txt" || { echo "FAIL: the handlers heard otherwise"; exit 1; }
[ "$(tr -d '\r ' <"$tmp/c/ERRLVL.TXT")" = one ] ||
    { echo "FAIL: a break without a handler did not end the program with status 1"; exit 1; }
echo "PASS"
