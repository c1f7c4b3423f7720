#!/bin/sh
# A plan of 2,200 plain entries (small files on one disk) installed by INSTALL.EXE in DOSBox
# and by the hosted installer given the same free memory as INSTALL.EXE has at its start
# (compare_with_hosted with free_as_dosbox): the same files on C:, the same screens at each
# wait. Then, with EAT.COM keeping memory before INSTALL runs, the same runs short of memory:
# the copy buffer smaller than whole, the copy buffer not to be had, the plan not fitting.
#   install_memory.sh INSTALL.EXE KEYS.COM FREEMEM.COM EAT.COM HOSTED_INSTALL MKDIST CASE
# CASE is "plan" (the whole memory) or "short" (the three short-memory runs).
set -eu
. "$(dirname "$0")/lib.sh"
dosbox_or_skip
install_exe=$1
keys_com=$2
freemem_com=$3
eat_com=$4
hosted=$5
mkdist=$6
case=$7
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-dosmemory.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
entries=2200

mkdir "$tmp/src" "$tmp/c0"
{
    echo 'product "Many Files" 1.0'
    echo 'disk "Many Files Disk 1" disk1'
    i=0
    while [ "$i" -lt "$entries" ]; do
        name=$(printf 'F%04d.DAT' "$i")
        printf 'file %s %d\r\n' "$name" "$i" >"$tmp/src/$name"
        echo "file src/$name"
        i=$((i + 1))
    done
} >"$tmp/manifest"
"$mkdist" "$tmp/manifest" "$tmp/dist" >/dev/null
dos_lines "$tmp/head.dat" '@DEFINEPROJECT' '  @NAME = "Many Files"' '  @VERSION = "1.0"' \
    '  @OUTDRIVE = C' '  @SUBDIR = "MANY"' '  @REQUIRES @HARDDISK' '@ENDPROJECT' '@GETSUBDIR' \
    '@PROMPT = " Install into directory: "' '@ENDSUBDIR'
cat "$tmp/head.dat" "$tmp/dist/disks.dat" >"$tmp/dist/disk1/INSTALL.DAT"
free_as_dosbox=1
# The banner, the directory, the completion (or the fatal error's key).
keys="enter enter enter"

if [ "$case" = plan ]; then
    compare_with_hosted
    [ "$(find "$run/c/MANY" -type f | wc -l)" -eq "$entries" ] ||
        { echo "FAIL: not every file was installed"; exit 1; }
    grep -q "Installation complete." "$run/dos_screen.txt" ||
        { echo "FAIL: the last screen is not the completion"; cat "$run/dos_screen.txt"; exit 1; }
    echo "PASS"
    exit 0
fi

# INSTALL.EXE's free memory with nothing kept, to size what EAT.COM keeps from it.
run=$tmp/measure
rm -rf "$run" && mkdir "$run"
dosbox_free_at_install
whole_kb=$((hosted_free / 1024))
# short_run KB_LEFT TEXT: INSTALL.EXE with about KB_LEFT KB free, compared with the hosted run;
# the last screen must show TEXT.
short_run() {
    eat_kb=$((whole_kb - $1))
    echo "About $1 KB free:"
    compare_with_hosted
    grep -q "$2" "$run/dos_screen.txt" ||
        { echo "FAIL: the last screen does not show $2"; cat "$run/dos_screen.txt"; exit 1; }
}
# The plan (about 80 KB) and the decompressor's 50 KB fit; the copy buffer is a part of 64000.
short_run 165 "Installation complete."
# The plan and the decompressor fit, the copy buffer does not.
short_run 132 "Unable to allocate memory: init"
# The plan does not fit.
short_run 70 "Out of memory"
echo "PASS"
