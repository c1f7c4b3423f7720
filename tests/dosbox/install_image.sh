#!/bin/sh
# INSTALL.EXE installs a one-disk distribution from a floppy image in DOSBox
# (imgmount, -t floppy), and the hosted installer installs it from the same
# image: both leave the same files on C: byte for byte. Afterwards the image
# the hosted run read still passes fsck.fat.
#   install_image.sh INSTALL.EXE KEYS.COM HOSTED_INSTALL MKDIST SOURCE_DIR
set -eu
. "$(dirname "$0")/lib.sh"
dosbox_or_skip
install_exe=$1
keys_com=$2
hosted=$3
mkdist=$4
source=$5
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-dosimg.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export MTOOLS_SKIP_CHECK=1

# The first disk of the sample, with INSTALL.EXE on it, as a 1.44M image.
cp -R "$source/demo/src" "$tmp/src"
cp "$source/demo/script.head" "$source/demo/script.tail" "$tmp"
sed '/^disk "Master Distribution Disk 2"/,$d' "$source/demo/manifest" >"$tmp/manifest"
"$mkdist" --installer "$install_exe" "$tmp/manifest" "$tmp/dist" >/dev/null
cp "$tmp/dist/disk1.img" "$tmp/disk1.img"

# Banner, welcome, group, directory, disk type, the closing text, the completion.
keys="enter enter enter enter enter enter enter"

mkdir "$tmp/hostc"
cp "$tmp/disk1.img" "$tmp/host.img"
typed=$(for k in $keys; do printf '{Enter}'; done)
status=0
"$hosted" --floppy "A=$tmp/host.img" --drive "C=$tmp/hostc" --start 'A:\' --headless \
    --env 'COMSPEC=C:\COMMAND.COM' --type "$typed" >"$tmp/hosted.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] && grep -q "install: completed" "$tmp/hosted.txt" ||
    { cat "$tmp/hosted.txt"; echo "FAIL: the hosted run ended with $status"; exit 1; }
fsck.fat -n "$tmp/host.img" >"$tmp/fsck.txt" 2>&1 ||
    { cat "$tmp/fsck.txt"; echo "FAIL: the image does not pass fsck.fat after the hosted run"; exit 1; }

mkdir "$tmp/c" "$tmp/d"
cp "$keys_com" "$tmp/d/KEYS.COM"
# shellcheck disable=SC2086
keys_file "$tmp/d/KEYS.DAT" $keys
dos_lines "$tmp/d/RUN.BAT" '@echo off' 'D:' 'KEYS' 'SET COMSPEC=C:\COMMAND.COM' 'A:' \
    'INSTALL' 'D:' 'IF ERRORLEVEL 2 GOTO other' 'IF ERRORLEVEL 1 GOTO one' ':other' \
    'echo other > ERRLVL.TXT' 'GOTO end' ':one' 'echo one > ERRLVL.TXT' ':end'
dosbox_run 120 "$tmp/c" 'D:\RUN.BAT' -c "mount d \"$tmp/d\"" \
    -c "imgmount a \"$tmp/disk1.img\" -t floppy" ||
    { tail -20 "$tmp/dosbox.log"; echo "FAIL: DOSBox did not end (the installer hung?)"; exit 1; }
[ -e "$tmp/d/ERRLVL.TXT" ] || { tail -20 "$tmp/dosbox.log"; echo "FAIL: the batch file did not go on after INSTALL"; exit 1; }
[ "$(tr -d '\r ' <"$tmp/d/ERRLVL.TXT")" = one ] || { echo "FAIL: ERRORLEVEL was not 1"; exit 1; }

(cd "$tmp/hostc" && find . -type f | sort) >"$tmp/hosted.files"
(cd "$tmp/c" && find . -type f | sort) >"$tmp/dosbox.files"
diff "$tmp/hosted.files" "$tmp/dosbox.files" || { echo "FAIL: the files on C: differ"; exit 1; }
[ -s "$tmp/c/OMBREL/MANUAL.TXT" ] || { echo "FAIL: nothing installed"; exit 1; }
while read -r f; do
    cmp "$tmp/hostc/$f" "$tmp/c/$f" || { echo "FAIL: $f differs"; exit 1; }
done <"$tmp/hosted.files"
echo "PASS: $(wc -l <"$tmp/hosted.files") files identical"
