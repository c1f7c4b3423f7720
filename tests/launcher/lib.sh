# Helpers for the tests of the hosted launcher without a terminal: a
# distribution disk made by mkdist, and headless runs whose standard error
# and exit status are kept.
set -u
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-launcher.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    [ -f "$tmp/err" ] && tail -n 8 "$tmp/err"
    failures=$((failures + 1))
}

# make_dist MKDIST: $tmp/dist/disk1 with INSTALL.DAT and a 100,000-byte file
# BIG.DAT, which the copy reads and writes in several chunks.
make_dist() {
    mkdir -p "$tmp/src" "$tmp/c"
    head -c 100000 /dev/urandom >"$tmp/src/big.dat"
    printf '%s\n' 'product "T" "1"' 'disk "Disk 1" disk1' 'file big.dat | @OUT *.*' \
        >"$tmp/src/manifest"
    "$1" "$tmp/src/manifest" "$tmp/dist" >/dev/null || { echo "FAIL: mkdist"; exit 1; }
    {
        printf '%s\r\n' '@DEFINEPROJECT' '@NAME = "T"' '@VERSION = "1"' '@OUTDRIVE = C' \
            '@SUBDIR = "T"' '@REQUIRES @HARDDISK' '@ENDPROJECT'
        cat "$tmp/dist/disks.dat"
    } >"$tmp/dist/disk1/INSTALL.DAT"
}

# run INSTALL ARGUMENTS...: a run; its status in $status, standard error in
# $tmp/err, the last line of it in $last.
run() {
    status=0
    "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
    last=$(tail -n 1 "$tmp/err")
}

finish() {
    [ "$failures" -eq 0 ] || exit 1
    echo "PASS"
}
