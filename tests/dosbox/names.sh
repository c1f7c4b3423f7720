#!/bin/sh
# DOS's file-name rules in DOSBox, against the table the PC model's test reads
# (dos_names.txt): each path is tried with DOS's own calls by NAMES.COM, in a
# folder of its own (C:\Pnnn, as long as C:\PROD), and what DOS did with it,
# the files it made and whether it refused, must be what the table says; a
# file made is then found again by the path it was made with. Where the table
# notes that DOSBox does otherwise than DOS 5, DOSBox must do what the note
# says, and the test lists those cases.
#   names.sh NAMES.COM TABLE
set -eu
. "$(dirname "$0")/lib.sh"
dosbox_or_skip
names_com=$1
table=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-dosnames.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/c" "$tmp/d"
cp "$names_com" "$tmp/d/NAMES.COM"

# The operations, one case after another; cases.txt keeps each case's folder,
# its line in NAMES.OUT for the file's creation, the path, the result DOSBox
# must give and the table's own.
n=0
ops=0
: >"$tmp/cases.txt"
: >"$tmp/names.lst"
grep -v '^#' "$table" | while IFS='	' read -r path dos5 folders dosbox; do
    [ -n "$path" ] || continue
    result=${dosbox:+${dosbox#DOSBox: }}
    result=${result:-$dos5}
    n=$((n + 1))
    dir=$(printf 'P%03d' "$n")
    mkdir "$tmp/c/$dir"
    if [ "${folders:-}" != unmade ]; then
        sub=$path
        made=""
        while [ "${sub#*\\}" != "$sub" ]; do
            made="$made${sub%%\\*}\\"
            sub=${sub#*\\}
            printf 'M C:\\%s\\%s\r\n' "$dir" "${made%\\}" >>"$tmp/names.lst"
            ops=$((ops + 1))
        done
    fi
    printf 'F C:\\%s\\%s\r\n' "$dir" "$path" >>"$tmp/names.lst"
    ops=$((ops + 1))
    printf '%s\t%s\t%s\t%s\t%s\n' "$dir" "$ops" "$path" "$result" "$dos5" >>"$tmp/cases.txt"
    case $result in refused | device) ;; *)
        printf 'L C:\\%s\\%s\r\n' "$dir" "$path" >>"$tmp/names.lst"
        ops=$((ops + 1))
        ;;
    esac
done
[ "$(wc -l <"$tmp/cases.txt")" -gt 20 ] || { echo "FAIL: the table has too few cases"; exit 1; }
# Look-ups cut names as creation does (the PC model's test of look-ups): an extension of four
# and one padded with blanks find the file, a control character finds nothing.
mkdir "$tmp/c/LOOKUP"
printf 'x' >"$tmp/c/LOOKUP/INSTALL.DAT"
printf 'L C:\\LOOKUP\\%s\r\n' 'INSTALL.DATX' 'INSTALL.DAT   ' "$(printf 'INST\001.DAT')" \
    >>"$tmp/names.lst"
lookups=$(($(wc -l <"$tmp/names.lst") - 2))
cp "$tmp/names.lst" "$tmp/d/NAMES.LST"

dos_lines "$tmp/d/RUN.BAT" '@echo off' 'D:' 'NAMES > NUL'
dosbox_run 60 "$tmp/c" 'D:\RUN.BAT' -c "mount d \"$tmp/d\"" ||
    { tail -20 "$tmp/dosbox.log"; echo "FAIL: DOSBox did not end"; exit 1; }
[ -e "$tmp/d/NAMES.OUT" ] || { echo "FAIL: NAMES.COM wrote no results"; exit 1; }
tr -d '\r' <"$tmp/d/NAMES.OUT" >"$tmp/results.txt"

failed=0
while IFS='	' read -r dir line path result dos5; do
    got=$(sed -n "${line}p" "$tmp/results.txt")
    found=$(sed -n "$((line + 1))p" "$tmp/results.txt")
    files=$(cd "$tmp/c/$dir" && find . -type f | sed 's|^\./||; s|/|\\|g' | sort | tr '\n' ' ')
    case $result in
    refused) [ "$got" != ok ] && [ -z "$files" ] ;;
    device) [ "$got" = ok ] && [ -z "$files" ] ;;
    *) [ "$got" = ok ] && [ "$files" = "$result " ] && [ "$found" = ok ] ;;
    esac || {
        echo "FAIL: $path: DOS gave ${got:-nothing} and made ${files:-no file}; expected $result"
        failed=1
    }
    [ "$result" = "$dos5" ] || echo "known DOSBox difference: $path gives $result, DOS 5 $dos5"
done <"$tmp/cases.txt"
case $(sed -n "$lookups,\$p" "$tmp/results.txt" | tr '\n' ' ') in
"ok ok e"*) ;;
*)
    echo "FAIL: look-ups of C:\\LOOKUP\\INSTALL.DAT gave" $(sed -n "$lookups,\$p" "$tmp/results.txt")
    failed=1
    ;;
esac
[ "$failed" = 0 ] || exit 1
echo "PASS: $(wc -l <"$tmp/cases.txt") paths as the table says"
