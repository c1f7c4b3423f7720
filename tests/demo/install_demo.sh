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
install_exe=$4
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-demo.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

"$mkdist" --installer "$install_exe" "$source/demo/manifest" "$tmp/dist" >/dev/null
cmp "$tmp/dist/disk1/INSTALL.EXE" "$install_exe" || { echo "FAIL: INSTALL.EXE differs"; exit 1; }
if command -v fsck.fat >/dev/null 2>&1 && command -v mcopy >/dev/null 2>&1; then
    for disk in disk1 disk2; do
        fsck.fat -n "$tmp/dist/$disk.img" >"$tmp/fsck.txt" 2>&1 ||
            { cat "$tmp/fsck.txt"; echo "FAIL: fsck.fat finds faults in $disk.img"; exit 1; }
        mkdir "$tmp/$disk.copied"
        MTOOLS_SKIP_CHECK=1 mcopy -s -n -m -i "$tmp/dist/$disk.img" ::/ "$tmp/$disk.copied"
        diff -r "$tmp/$disk.copied" "$tmp/dist/$disk" ||
            { echo "FAIL: $disk.img does not hold the files of $disk"; exit 1; }
    done
fi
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
