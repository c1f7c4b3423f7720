#!/bin/sh
# The sample distribution of demo/ installed end to end without a terminal:
# mkdist makes the two disks, the installer runs headless on typed keys
# (changing disks with Ctrl-F4 as a user would), and every installed file must
# equal its source, with the date the manifest gave it.
#   install_demo.sh INSTALL MKDIST SOURCE_DIR
set -eu
install=$1
mkdist=$2
source=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-demo.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

"$mkdist" "$source/demo/manifest" "$tmp/dist" >/dev/null
cat "$source/demo/script.head" "$tmp/dist/disks.dat" "$source/demo/script.tail" \
    >"$tmp/dist/disk1/INSTALL.DAT"
mkdir -p "$tmp/c"

status=0
"$install" --floppy "A=$tmp/dist/disk1@1.44M,$tmp/dist/disk2@1.44M" --drive "C=$tmp/c" \
    --start 'A:\' --headless \
    --type '{Enter}{Enter}{Enter}{Enter}{Enter}{Ctrl-F4}{Enter}{Ctrl-F4}{Enter}{Enter}{Enter}' \
    >"$tmp/screen.txt" 2>&1 || status=$?
if [ "$status" -ne 1 ]; then
    cat "$tmp/screen.txt"
    echo "FAIL: exit status $status, expected 1"
    exit 1
fi

for f in README.TXT OMBREL.CFG MANUAL.TXT INVOICE.FRM LETTER.FRM ORDER.FRM; do
    cmp "$tmp/c/OMBREL/$f" "$source/demo/src/$f" || { echo "FAIL: $f differs"; exit 1; }
done
# The extras belong to group X, which was not chosen.
[ ! -e "$tmp/c/OMBREL/EXTRAS.TXT" ] || { echo "FAIL: EXTRAS.TXT was installed"; exit 1; }
[ "$(date -r "$tmp/c/OMBREL/MANUAL.TXT" '+%Y-%m-%d %H:%M')" = "1991-03-14 10:30" ] ||
    { echo "FAIL: MANUAL.TXT has the wrong date"; exit 1; }
echo "PASS"
