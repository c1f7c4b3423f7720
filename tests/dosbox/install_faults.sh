#!/bin/sh
# INSTALL.EXE on faults, in DOSBox as in the hosted run (compare_with_hosted in lib.sh):
#   - a file of the first disk damaged (its CRC no longer matches), answered by skipping it;
#   - a script error, which ends the installation through the fatal screen;
#   - an @IF nested 1,200 and 3,000 parentheses deep, which would overflow the 64 KB stack
#     if the evaluator went down that far: a syntax error of its own instead.
#   install_faults.sh INSTALL.EXE KEYS.COM HOSTED_INSTALL MKDIST SOURCE_DIR
set -eu
. "$(dirname "$0")/lib.sh"
dosbox_or_skip
install_exe=$1
keys_com=$2
hosted=$3
mkdist=$4
source=$5
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-dosfaults.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

prepare() {
    rm -rf "$tmp/dist" "$tmp/c0"
    "$mkdist" --installer "$install_exe" "$source/demo/manifest" "$tmp/dist" >/dev/null
    cat "$source/demo/script.head" "$tmp/dist/disks.dat" "$source/demo/script.tail" \
        >"$tmp/dist/disk1/INSTALL.DAT"
    mkdir "$tmp/c0"
}

echo "A damaged file, skipped:"
prepare
# The same size, another byte: the CRC of the script does not match.
printf 'X' | dd of="$tmp/dist/disk1/OMBREL.CFG" bs=1 seek=3 conv=notrunc 2>/dev/null
keys="enter enter enter enter enter y disk2 enter disk1 enter enter enter"
compare_with_hosted
[ ! -e "$tmp/run/c/OMBREL/OMBREL.CFG" ] && [ -e "$tmp/run/c/OMBREL/MANUAL.TXT" ] ||
    { echo "FAIL: the damaged file was not the one skipped"; exit 1; }

echo "A script error:"
prepare
sed -i 's/^@GETSUBDIR$/@GETSUBDIR @NOSUCHKEYWORD/' "$tmp/dist/disk1/INSTALL.DAT"
grep -q NOSUCHKEYWORD "$tmp/dist/disk1/INSTALL.DAT"
keys="enter enter enter esc"
compare_with_hosted
grep -q "Syntax Error" "$tmp/run/dos_screen.txt" ||
    { echo "FAIL: the last screen is not the syntax error"; cat "$tmp/run/dos_screen.txt"; exit 1; }
for depth in 1200 3000; do
    echo "An @IF $depth parentheses deep:"
    prepare
    open=$(awk -v n="$depth" 'BEGIN { for (i = 1; i < n; i++) printf "(" }')
    close=$(echo "$open" | tr '(' ')')
    sed -i "s/@IF (@CPU == 386)/@IF ($open@CPU == 386$close)/" "$tmp/dist/disk1/INSTALL.DAT"
    grep -q "((((@CPU" "$tmp/dist/disk1/INSTALL.DAT"
    keys="enter enter esc"
    compare_with_hosted
    grep -q "Syntax Error: Expression nested too deeply" "$run/dos_screen.txt" || {
        echo "FAIL: the last screen is not the nesting error"
        cat "$run/dos_screen.txt"
        exit 1
    }
done
echo "PASS"
