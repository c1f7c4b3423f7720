#!/bin/sh
# A 2,000,000-byte file spanned over three 720K disks by mkdist installs byte-identical: the
# hosted installer runs headless on the three disks, changed with Ctrl-F4 at each prompt, and
# the images of the disks pass fsck.fat when it is installed.
#   span_install.sh INSTALL MKDIST
set -eu
install=$1
mkdist=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-span.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

mkdir "$tmp/src" "$tmp/c"
head -c 2000000 /dev/urandom >"$tmp/src/big.dat"
printf 'small\r\n' >"$tmp/src/small.txt"
printf '%s\r\n' '@DEFINEPROJECT' '  @NAME = "Span"' '  @VERSION = "1"' '  @OUTDRIVE = C' \
    '  @SUBDIR = "SPAN"' '  @VERIFY' '@ENDPROJECT' >"$tmp/src/head.dat"
printf '%s\n' 'product Span 1' 'date 1991-03-14 10:30' 'script head.dat' \
    'disk "Span 1" d1 720K' 'file small.txt' 'file big.dat span' \
    'disk "Span 2" d2 720K' 'disk "Span 3" d3 720K' >"$tmp/src/manifest"
"$mkdist" "$tmp/src/manifest" "$tmp/dist" >/dev/null

for d in d1 d2 d3; do
    [ -s "$tmp/dist/$d/BIG.DAT" ] || { echo "FAIL: no part of BIG.DAT on $d"; exit 1; }
done
if command -v fsck.fat >/dev/null 2>&1; then
    for d in d1 d2 d3; do
        fsck.fat -n "$tmp/dist/$d.img" >"$tmp/fsck.txt" 2>&1 ||
            { cat "$tmp/fsck.txt"; echo "FAIL: fsck.fat finds faults in $d.img"; exit 1; }
    done
fi

status=0
"$install" --floppy "A=$tmp/dist/d1@720K,$tmp/dist/d2@720K,$tmp/dist/d3@720K" \
    --drive "C=$tmp/c" --start 'A:\' --headless --outcome-status \
    --type '{Enter}{Enter}{Ctrl-F4}{Enter}{Ctrl-F4}{Enter}{Enter}' >"$tmp/screen.txt" 2>&1 ||
    status=$?
if [ "$status" -ne 0 ]; then
    cat "$tmp/screen.txt"
    echo "FAIL: the installation ended with status $status"
    exit 1
fi
cmp "$tmp/c/SPAN/BIG.DAT" "$tmp/src/big.dat" || { echo "FAIL: BIG.DAT differs"; exit 1; }
cmp "$tmp/c/SPAN/SMALL.TXT" "$tmp/src/small.txt" || { echo "FAIL: SMALL.TXT differs"; exit 1; }
echo "PASS"
