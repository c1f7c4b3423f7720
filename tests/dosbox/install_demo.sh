#!/bin/sh
# INSTALL.EXE installs the sample distribution of demo/ in DOSBox exactly as the hosted
# installer does (compare_with_hosted in lib.sh): the two disks are folders mounted in turn as
# the floppy drive A: (KEYS.COM changes them at the prompt, as the user would), the keys come
# through the BIOS; INSTALL.EXE is on the first disk, where mkdist put it. The script gets
# boot-file blocks, so that AUTOEXEC.BAT and CONFIG.SYS are merged, with their backups, on
# both sides.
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

# mkdist puts INSTALL.EXE on the first disk when the manifest asks for it.
cp -R "$source/demo/src" "$tmp/src"
cp "$source/demo/manifest" "$source/demo/script.head" "$source/demo/script.tail" "$tmp"
"$mkdist" --installer "$install_exe" "$tmp/manifest" "$tmp/dist" >/dev/null
[ -e "$tmp/dist/disk1/INSTALL.EXE" ] || { echo "FAIL: mkdist left INSTALL.EXE out"; exit 1; }
dos_lines "$tmp/boot.dat" \
    '@SETAUTOEXEC @PATH = "@OUTDRIVE:\\@SUBDIR" @VERBATIM "SET OMBREL=@OUTDRIVE:\\@SUBDIR"' \
    '  @OVERWRITE @ENDAUTOEXEC' '@SETCONFIG @FILES = 30 @BUFFERS = 20 @OVERWRITE @ENDCONFIG'
cat "$source/demo/script.head" "$tmp/dist/disks.dat" "$tmp/boot.dat" "$source/demo/script.tail" \
    >"$tmp/dist/disk1/INSTALL.DAT"
# The boot files to merge into. COMSPEC names no file, so that the boot drive is C:.
mkdir "$tmp/c0"
dos_lines "$tmp/c0/AUTOEXEC.BAT" '@ECHO OFF' 'PATH C:\DOS'
dos_lines "$tmp/c0/CONFIG.SYS" 'FILES=20' 'BUFFERS=10'

# Banner, welcome, group, directory, disk type, disk 2, disk 1 again for the closing block,
# the boot-file report, the closing text, the completion.
keys="enter enter enter enter enter disk2 enter disk1 enter enter enter enter"
compare_with_hosted
[ -e "$tmp/run/c/OMBREL/MANUAL.TXT" ] && grep -q 'C:\\OMBREL' "$tmp/run/c/AUTOEXEC.BAT" ||
    { echo "FAIL: the product or its PATH is missing"; exit 1; }
echo "PASS"
