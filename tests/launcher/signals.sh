#!/bin/bash
# SIGHUP, SIGTERM and SIGINT during the copy of a large file end the run as
# Ctrl-Break answered Y does: the file being written is removed, the outcome
# line names the signal and the status is 128 + its number.
#   signals.sh INSTALL MKDIST
. "$(dirname "$0")/lib.sh"
install=$1
# Background jobs keep SIGINT only with job control on.
set -m
mkdir -p "$tmp/src" "$tmp/c"
head -c 200M /dev/urandom >"$tmp/src/big.dat"
printf '%s\n' 'product "T" "1"' 'disk "Disk 1" disk1' 'file big.dat | @OUT *.*' >"$tmp/src/manifest"
"$2" "$tmp/src/manifest" "$tmp/dist" >/dev/null || { echo "FAIL: mkdist"; exit 1; }
rm -f "$tmp/src/big.dat"
{
    printf '%s\r\n' '@DEFINEPROJECT' '@NAME = "T"' '@VERSION = "1"' '@OUTDRIVE = C' \
        '@SUBDIR = "T"' '@REQUIRES @HARDDISK' '@ENDPROJECT'
    cat "$tmp/dist/disks.dat"
} >"$tmp/dist/disk1/INSTALL.DAT"

# The file is written under its temporary name until it is whole.
target="$tmp/c/T/NEWFILE.\$\$\$"
for signal in HUP TERM INT; do
    rm -rf "$tmp/c" && mkdir -p "$tmp/c"
    "$install" --floppy "A=$tmp/dist/disk1" --drive "C=$tmp/c" --headless --auto \
        --outcome-status >"$tmp/out" 2>"$tmp/err" &
    pid=$!
    tries=0
    until [ -s "$target" ] || [ "$tries" -ge 1000 ]; do
        sleep 0.01
        tries=$((tries + 1))
    done
    [ -s "$target" ] || fail "SIG$signal: the copy never began"
    kill "-$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    last=$(tail -n 1 "$tmp/err")
    [ "$status" = $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal: status $status, \"$last\""
    [ "$last" = "install: stopped by signal SIG$signal" ] || fail "SIG$signal: \"$last\""
    leftovers=$(find "$tmp/c" -type f)
    [ -z "$leftovers" ] || fail "SIG$signal: C: keeps $leftovers"
done
finish
