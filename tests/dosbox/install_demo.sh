#!/bin/sh
# INSTALL.EXE installs the sample distribution of demo/ in DOSBox: the two disks are folders
# mounted in turn as the floppy drive A: (KEYS.COM changes them at the prompt, as the user
# would), the keys come through the BIOS, and every file on C: afterwards must be
# byte-identical to what the hosted installer leaves from the same disks with the same keys:
# the product's files, and AUTOEXEC.BAT and CONFIG.SYS merged with their backups (the script
# gets boot-file blocks for this). The batch file must see ERRORLEVEL 1.
#
# DOSBox keeps no date set on a file (function 5701h), so the dates are not compared.
#   install_demo.sh INSTALL.EXE KEYS.COM HOSTED_INSTALL MKDIST SOURCE_DIR
set -eu
. "$(dirname "$0")/lib.sh"
dosbox_or_skip
install_exe=$1
keys_com=$2
hosted=$3
mkdist=$4
source=$5
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-dosdemo.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

"$mkdist" "$source/demo/manifest" "$tmp/dist" >/dev/null
dos_lines "$tmp/boot.dat" \
    '@SETAUTOEXEC @PATH = "@OUTDRIVE:\\@SUBDIR" @VERBATIM "SET OMBREL=@OUTDRIVE:\\@SUBDIR"' \
    '  @OVERWRITE @ENDAUTOEXEC' '@SETCONFIG @FILES = 30 @BUFFERS = 20 @OVERWRITE @ENDCONFIG'
cat "$source/demo/script.head" "$tmp/dist/disks.dat" "$tmp/boot.dat" "$source/demo/script.tail" \
    >"$tmp/dist/disk1/INSTALL.DAT"
cp -R "$tmp/dist" "$tmp/hostdist"
# The boot files to merge into. COMSPEC names no file, so that the boot drive is C:.
mkdir "$tmp/hostc" "$tmp/c"
for c in "$tmp/hostc" "$tmp/c"; do
    dos_lines "$c/AUTOEXEC.BAT" '@ECHO OFF' 'PATH C:\DOS'
    dos_lines "$c/CONFIG.SYS" 'FILES=20' 'BUFFERS=10'
done

# The hosted run: banner, welcome, group, directory, disk type, disk 2, disk 1 again for the
# closing block, the boot-file report, the closing text, the completion.
status=0
"$hosted" --floppy "A=$tmp/hostdist/disk1@1.44M,$tmp/hostdist/disk2@1.44M" \
    --drive "C=$tmp/hostc" --start 'A:\' --headless --env 'COMSPEC=C:\COMMAND.COM' \
    --type '{Enter}{Enter}{Enter}{Enter}{Enter}{Ctrl-F4}{Enter}{Ctrl-F4}{Enter}{Enter}{Enter}{Enter}' \
    >"$tmp/hosted.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || { cat "$tmp/hosted.txt"; echo "FAIL: the hosted run ended with $status"; exit 1; }

# The DOSBox run, with the same keys; the test's own files are on D:.
cp "$install_exe" "$tmp/dist/disk1/INSTALL.EXE"
mkdir "$tmp/d"
cp "$keys_com" "$tmp/d/KEYS.COM"
keys_file "$tmp/d/KEYS.DAT" enter enter enter enter enter "disk=$tmp/dist/disk2" enter \
    "disk=$tmp/dist/disk1" enter enter enter enter
dos_lines "$tmp/d/RUN.BAT" '@echo off' 'D:' 'KEYS' 'SET COMSPEC=C:\COMMAND.COM' 'A:' 'INSTALL' 'D:' \
    'IF ERRORLEVEL 2 GOTO other' 'IF ERRORLEVEL 1 GOTO one' ':other' 'echo other > ERRLVL.TXT' \
    'GOTO end' ':one' 'echo one > ERRLVL.TXT' ':end'
dosbox_run 120 "$tmp/c" 'D:\RUN.BAT' -c "mount d \"$tmp/d\"" \
    -c "mount a \"$tmp/dist/disk1\" -t floppy" ||
    { tail -20 "$tmp/dosbox.log"; echo "FAIL: DOSBox did not end (the installer hung?)"; exit 1; }

[ -e "$tmp/d/ERRLVL.TXT" ] || { echo "FAIL: the batch file did not go on after INSTALL"; exit 1; }
[ "$(tr -d '\r ' <"$tmp/d/ERRLVL.TXT")" = one ] || { echo "FAIL: ERRORLEVEL was not 1"; exit 1; }
(cd "$tmp/hostc" && find . -type f | sort) >"$tmp/hosted.files"
(cd "$tmp/c" && find . -type f | sort) >"$tmp/dosbox.files"
diff "$tmp/hosted.files" "$tmp/dosbox.files" || { echo "FAIL: the installed files differ"; exit 1; }
[ -s "$tmp/hosted.files" ] || { echo "FAIL: nothing was installed"; exit 1; }
while read -r f; do
    cmp "$tmp/hostc/$f" "$tmp/c/$f" || { echo "FAIL: $f differs"; exit 1; }
done <"$tmp/hosted.files"
echo "PASS: $(wc -l <"$tmp/hosted.files") files identical"
