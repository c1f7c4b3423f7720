#!/bin/sh
# The sample distribution installed from floppy images: mkdist writes each of
# its two disks as a folder and as a 1.44M image, and the install from the
# images must leave C: byte for byte as the install from the folders does.
# Installed onto a FAT16 image as C:, the disk passes fsck.fat and holds the
# same files, and so does a working disk made on an image (Floppy Disk output).
#   install_demo_images.sh INSTALL MKDIST SOURCE_DIR INSTALL.EXE
set -eu
install=$1
mkdist=$2
source=$3
install_exe=$4
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-demo-img.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export MTOOLS_SKIP_CHECK=1

"$mkdist" --installer "$install_exe" "$source/demo/manifest" "$tmp/dist" >/dev/null
cp "$tmp/dist/disk1.img" "$tmp/dist/disk2.img" "$tmp"
keys='{Enter}{Enter}{Enter}{Enter}{Enter}{Ctrl-F4}{Enter}{Ctrl-F4}{Enter}{Enter}{Enter}'

# run NAME ARGS...: the installer headless on the keys, which must end it.
run() {
    name=$1
    shift
    status=0
    "$install" "$@" --start 'A:\' --headless --type "$keys" >"$tmp/$name.txt" 2>&1 || status=$?
    if [ "$status" -ne 1 ] || ! grep -q "install: completed" "$tmp/$name.txt"; then
        cat "$tmp/$name.txt"
        echo "FAIL: $name: exit status $status, expected 1 and a completed install"
        exit 1
    fi
}

mkdir -p "$tmp/c-folders" "$tmp/c-images" "$tmp/c-fat16"
run folders --floppy "A=$tmp/dist/disk1@1.44M,$tmp/dist/disk2@1.44M" --drive "C=$tmp/c-folders"
run images --floppy "A=$tmp/disk1.img,$tmp/disk2.img" --drive "C=$tmp/c-images"
diff -r "$tmp/c-folders" "$tmp/c-images" || { echo "FAIL: C: differs after the install from images"; exit 1; }
[ -s "$tmp/c-images/OMBREL/MANUAL.TXT" ] || { echo "FAIL: nothing installed"; exit 1; }
for disk in disk1 disk2; do
    fsck.fat -n "$tmp/$disk.img" >"$tmp/fsck.txt" 2>&1 || { cat "$tmp/fsck.txt"; echo "FAIL: $disk.img"; exit 1; }
done

# C: itself an image, written by the installer.
mkfs.fat -C -F 16 "$tmp/c.img" 20480 >/dev/null
run fat16 --floppy "A=$tmp/disk1.img,$tmp/disk2.img" --drive "C=$tmp/c.img"
fsck.fat -n "$tmp/c.img" >"$tmp/fsck.txt" 2>&1 || { cat "$tmp/fsck.txt"; echo "FAIL: c.img does not pass fsck.fat"; exit 1; }
mcopy -i "$tmp/c.img" -s -n -Q -m '::*' "$tmp/c-fat16"
diff -r "$tmp/c-folders" "$tmp/c-fat16" || { echo "FAIL: C: differs on the FAT16 image"; exit 1; }
mdir -i "$tmp/c.img" ::/OMBREL/MANUAL.TXT | grep -q "1991-03-14  10:30" ||
    { mdir -i "$tmp/c.img" ::/OMBREL; echo "FAIL: MANUAL.TXT has the wrong date on the image"; exit 1; }

# Floppy Disk output: the working disk is an image in a removable C:.
mkfs.fat -C "$tmp/work1.img" 1440 >/dev/null
mkfs.fat -C "$tmp/work2.img" 1440 >/dev/null
keys='{Enter}{Enter}{Enter}{Enter}{Down}{Enter}{Enter}{Enter}{Ctrl-F4}{Enter}{Ctrl-F4}{Enter}{Enter}{Enter}{Enter}'
run working --floppy "A=$tmp/disk1.img,$tmp/disk2.img" --floppy "C=$tmp/work1.img,$tmp/work2.img"
fsck.fat -n "$tmp/work1.img" >"$tmp/fsck.txt" 2>&1 || { cat "$tmp/fsck.txt"; echo "FAIL: work1.img does not pass fsck.fat"; exit 1; }
mkdir "$tmp/c-work"
mcopy -i "$tmp/work1.img" -s -n -Q -m '::*' "$tmp/c-work"
[ -s "$tmp/c-work/DISK.ID" ] || { echo "FAIL: the working disk has no DISK.ID"; exit 1; }
diff -r "$tmp/c-folders/OMBREL" "$tmp/c-work/OMBREL" || { echo "FAIL: the working disk differs"; exit 1; }
echo "PASS"
