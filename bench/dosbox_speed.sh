#!/bin/sh
# INSTALL.EXE against the same DOS calls from real mode, in one DOSBox: a 1.44 MB floppy's
# worth of plain files is installed (with @VERIFY, so every file is read back), then
# COPYLOOP.COM copies and reads back the same files with calls of the installer's sizes (reads
# of 61440 bytes, writes of 30720, a read-back in pieces of 5000). TICKS.COM
# takes the BIOS tick count around both; the ratio of the two times is printed, at DOSBox's
# maximum speed and at a fixed 386-like speed. Then the cost of the switch alone: 200000 DOS
# calls from protected mode (SWITCH.EXE) against the same from real mode (RMCALLS.COM).
# Prints figures, asserts nothing.
#   dosbox_speed.sh INSTALL.EXE KEYS.COM TICKS.COM COPYLOOP.COM MKDIST SOURCE_DIR SWITCH.EXE
#                   RMCALLS.COM
set -eu
. "$6/tests/dosbox/lib.sh"
dosbox_or_skip
install_exe=$1
keys_com=$2
ticks_com=$3
copyloop_com=$4
mkdist=$5
source=$6
switch_exe=$7
rmcalls_com=$8
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-speed.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

mkdir "$tmp/src"
{
    echo 'product "Ombrel Sample" 1.0' # the name the demo script gives
    echo 'date 1991-03-14 10:30'
    echo 'disk "Master Distribution Disk 1" disk1'
    for i in 0 1 2 3 4 5 6 7 8 9; do
        head -c 140000 /dev/urandom >"$tmp/src/PART$i.BIN"
        echo "file src/PART$i.BIN"
    done
} >"$tmp/manifest"
"$mkdist" "$tmp/manifest" "$tmp/dist" >/dev/null
cat "$source/demo/script.head" "$tmp/dist/disks.dat" "$source/demo/script.tail" \
    >"$tmp/dist/disk1/INSTALL.DAT"
cp "$install_exe" "$tmp/dist/disk1/INSTALL.EXE"

hex_ticks() {
    sed -n "$1p" "$tmp/d/TICKS.TXT" | tr -d '\r'
}

for cycles in max "fixed 12000"; do
    rm -rf "$tmp/c" "$tmp/d"
    mkdir "$tmp/c" "$tmp/d"
    cp "$keys_com" "$tmp/d/KEYS.COM"
    cp "$ticks_com" "$tmp/d/TICKS.COM"
    cp "$copyloop_com" "$tmp/d/COPYLOOP.COM"
    cp "$switch_exe" "$tmp/d/SWITCH.EXE"
    cp "$rmcalls_com" "$tmp/d/RMCALLS.COM"
    keys_file "$tmp/d/KEYS.DAT" enter enter enter enter enter enter enter enter enter enter
    dos_lines "$tmp/d/RUN.BAT" '@echo off' 'D:' 'KEYS' 'TICKS' 'A:' 'INSTALL' 'D:' 'TICKS' \
        'TICKS' 'COPYLOOP' 'TICKS' 'SWITCH' 'RMCALLS'
    DOSBOX_CYCLES=$cycles dosbox_run 300 "$tmp/c" 'D:\RUN.BAT' -c "mount d \"$tmp/d\"" \
        -c "mount a \"$tmp/dist/disk1\" -t floppy" || { echo "DOSBox did not end"; exit 1; }
    installed=$(($(printf '%d' "0x$(hex_ticks 2)") - $(printf '%d' "0x$(hex_ticks 1)")))
    copied=$(($(printf '%d' "0x$(hex_ticks 4)") - $(printf '%d' "0x$(hex_ticks 3)")))
    files=$(find "$tmp/c/OMBREL" -name '*.BIN' | wc -l)
    [ "$copied" -gt 0 ] || copied=1
    echo "cycles=$cycles: INSTALL.EXE $installed ticks for $files files of 140000 bytes," \
        "the real-mode copy loop $copied ticks: ratio" \
        "$((installed / copied)).$((installed * 10 / copied % 10))"
    pm=$(tr -d '\r' <"$tmp/d/SWITCH.TXT")
    rm=$(tr -d '\r' <"$tmp/d/RMCALLS.TXT")
    echo "cycles=$cycles: 200000 DOS calls take $pm ticks from protected mode, $rm from real mode"
done
