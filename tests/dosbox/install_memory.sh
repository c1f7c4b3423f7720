#!/bin/sh
# A plan of 2,200 plain entries (1,000 for the short copy buffer; small files on one disk)
# installed by INSTALL.EXE in DOSBox and by the hosted installer given the same free memory
# as INSTALL.EXE has at its start (compare_with_hosted with free_as_dosbox): the same files
# on C:, the same screens at each wait. Or, with EAT.COM keeping memory before INSTALL runs,
# the same run short of memory.
#   install_memory.sh INSTALL.EXE KEYS.COM FREEMEM.COM EAT.COM HOSTED_INSTALL MKDIST CASE
# CASE is "plan" (the whole memory), "short_buffer" (the copy buffer smaller than whole),
# "no_buffer" (the copy buffer not to be had) or "plan_too_big" (the plan not fitting).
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
# The plan that does not fit needs one larger than the 64 KB INSTALL.EXE must have free to
# start; the short copy buffer needs no more than a plan that fits, and installs faster.
entries=2200
[ "$case" != short_buffer ] || entries=1000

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

case $case in short_buffer | no_buffer | plan_too_big) ;; *)
    echo "install_memory.sh: unknown case $case" >&2
    exit 2
    ;;
esac

# The points where the hosted run's memory runs out, found with the hosted installer alone;
# DOSBox's INSTALL.EXE then gets, with EAT.COM, the free memory of a point between them.
# hosted_end FREE: the last screen of the hosted run with FREE bytes, and then a line
# "files: N" with the number of files it installed.
hosted_end() {
    rm -rf "$tmp/probe" && mkdir "$tmp/probe"
    "$hosted" --floppy "A=$tmp/dist/disk1@1.44M" --drive "C=$tmp/probe" --start 'A:\' \
        --headless --set "free=$1" --type '{Enter}{Enter}{Enter}' 2>&1 >/dev/null |
        grep -v '^install: ' || true
    echo "files: $(find "$tmp/probe" -type f | wc -l)"
}
# lowest_between LOW HIGH TEXT STEP: the least free memory, to STEP bytes (a multiple of 16),
# whose hosted run has none of TEXT (an extended regular expression) and which LOW (showing
# it) and HIGH (not) bound.
lowest_between() {
    low=$1
    high=$2
    while [ $((high - low)) -gt "$4" ]; do
        mid=$(((low + high) / 32 * 16))
        if hosted_end "$mid" | grep -Eq "$3"; then low=$mid; else high=$mid; fi
    done
    echo "$high"
}
# lowest_free LOW TEXT STEP: the same above LOW alone. The runs short of memory end early; a
# run with enough installs every file and is slow, so the search climbs from LOW in doubling
# steps to the first run without TEXT, and then halves the last step.
lowest_free() {
    low=$1
    step=$3
    high=$((low + step))
    while hosted_end "$high" | grep -Eq "$2"; do
        [ "$high" -lt 655360 ] || { echo "FAIL: every hosted run shows $2" >&2; return 1; }
        low=$high
        step=$((step * 2))
        high=$((low + step))
    done
    lowest_between "$low" "$high" "$2" "$3"
}
plan_text='caller: get_'
reached_text='caller: (get_|expand_init)'
# Without a copy buffer nothing is installed.
unhad_text='^files: 0$'
case $case in
short_buffer)
    # The run only needs to be well above the point, by less than a whole buffer.
    buffer_had=$(lowest_free 65536 "$unhad_text" 4096)
    echo "Hosted: the copy buffer is had from about $buffer_had bytes"
    ;;
no_buffer)
    plan_fits=$(lowest_free 65536 "$plan_text" 1024)
    buffer_reached=$(lowest_free "$plan_fits" "$reached_text" 16)
    buffer_had=$(lowest_free "$buffer_reached" "$unhad_text" 16)
    # Just above the point where the copy buffer is asked for, the memory left is too little
    # for the screen's own records and the error screen itself fails; the run must show the
    # installer's report of the missing buffer.
    reported=$(lowest_between "$buffer_reached" "$buffer_had" 'Not enough memory: screen' 16)
    echo "Hosted: the copy buffer is reached from $buffer_reached bytes, its lack reported" \
        "from $reported, the buffer had from $buffer_had"
    ;;
plan_too_big)
    plan_fits=$(lowest_free 65536 "$plan_text" 1024)
    echo "Hosted: the plan fits from about $plan_fits bytes"
    ;;
esac

# INSTALL.EXE's free memory with nothing kept, and what EAT.COM's environment and arena headers
# take beside the paragraphs it keeps.
run=$tmp/measure
rm -rf "$run" && mkdir "$run"
dosbox_free_at_install
whole=$hosted_free
eat_paragraphs=64
rm -rf "$run" && mkdir "$run"
dosbox_free_at_install
eat_overhead=$((whole - hosted_free - 64 * 16))
# short_run FREE TEXT: INSTALL.EXE with about FREE bytes free, compared with the hosted run
# given exactly what INSTALL.EXE has; the last screen must show TEXT.
short_run() {
    eat_paragraphs=$(((whole - $1 - eat_overhead) / 16))
    echo "About $1 bytes free:"
    compare_with_hosted
    grep -q "$2" "$run/dos_screen.txt" ||
        { echo "FAIL: the last screen does not show $2"; cat "$run/dos_screen.txt"; exit 1; }
}
case $case in
short_buffer)
    # The plan and the decompressor fit; the copy buffer is a part of 64000 bytes.
    short_run $((buffer_had + 30000)) "Installation complete."
    ;;
no_buffer)
    # The plan and the decompressor fit, the copy buffer does not.
    short_run $(((reported + buffer_had) / 2)) "Unable to allocate memory: init"
    ;;
plan_too_big)
    # The plan does not fit (INSTALL.EXE itself needs 64 KB free to start).
    short_run $(((65536 + plan_fits) / 2)) "caller: get_"
    ;;
esac
echo "PASS"
