#!/bin/sh
# The closing block's programs, on DOS itself (DOSBox): @SYSTEM runs a command through the
# interpreter COMSPEC names, and the block goes on; @EXECUTE starts a program of the
# distribution in the installer's place, so that its exit status is what the batch file sees.
#   install_programs.sh INSTALL.EXE KEYS.COM DONE.COM MKDIST SOURCE_DIR
set -eu
. "$(dirname "$0")/lib.sh"
dosbox_or_skip
install_exe=$1
keys_com=$2
done_com=$3
mkdist=$4
source=$5
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-dosprograms.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

"$mkdist" --installer "$install_exe" "$source/demo/manifest" "$tmp/dist" >/dev/null
dos_lines "$tmp/finish.dat" '@FINISH' '@SYSTEM "ECHO ran> C:\\SYSTEM.TXT"' \
    '@EXECUTE "A:\\DONE", "with its arguments"' '@ENDFINISH'
cat "$source/demo/script.head" "$tmp/dist/disks.dat" "$tmp/finish.dat" \
    >"$tmp/dist/disk1/INSTALL.DAT"
cp "$install_exe" "$tmp/dist/disk1/INSTALL.EXE"
cp "$done_com" "$tmp/dist/disk1/DONE.COM"
mkdir "$tmp/c" "$tmp/d"
cp "$keys_com" "$tmp/d/KEYS.COM"
keys_file "$tmp/d/KEYS.DAT" enter enter enter enter enter "disk=$tmp/dist/disk2" enter \
    "disk=$tmp/dist/disk1" enter enter enter
dos_lines "$tmp/d/RUN.BAT" '@echo off' 'D:' 'KEYS' 'A:' 'INSTALL' 'D:' \
    'IF ERRORLEVEL 8 GOTO other' 'IF ERRORLEVEL 7 GOTO seven' ':other' 'echo other > ERRLVL.TXT' \
    'GOTO end' ':seven' 'echo seven > ERRLVL.TXT' ':end'
dosbox_run 120 "$tmp/c" 'D:\RUN.BAT' -c "mount d \"$tmp/d\"" \
    -c "mount a \"$tmp/dist/disk1\" -t floppy" || { echo "FAIL: DOSBox did not end"; exit 1; }

[ "$(tr -d '\r ' <"$tmp/c/SYSTEM.TXT" 2>/dev/null)" = ran ] ||
    { echo "FAIL: the @SYSTEM command did not run"; exit 1; }
[ "$(cat "$tmp/c/DONE.TXT" 2>/dev/null)" = " with its arguments" ] ||
    { echo "FAIL: DONE.COM did not run with its arguments: $(cat "$tmp/c/DONE.TXT" 2>&1)"; exit 1; }
[ "$(tr -d '\r ' <"$tmp/d/ERRLVL.TXT")" = seven ] ||
    { echo "FAIL: the batch file did not see DONE's status 7"; exit 1; }
[ -e "$tmp/c/OMBREL/MANUAL.TXT" ] || { echo "FAIL: the product was not installed"; exit 1; }
echo "PASS"
