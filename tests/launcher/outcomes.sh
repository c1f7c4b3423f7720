#!/bin/bash
# A headless run ends with its last screen and one outcome line on standard
# error; --outcome-status gives each outcome its own exit status, and without
# it the installer's status is 1 whatever the outcome.
#   outcomes.sh INSTALL MKDIST
. "$(dirname "$0")/lib.sh"
install=$1
make_dist "$2"
mkdir -p "$tmp/bad"
printf '%s\r\n' '@DEFINEPROJECT' '@NAME = "T"' '@FOO' >"$tmp/bad/INSTALL.DAT"

good=(--floppy "A=$tmp/dist/disk1" --drive "C=$tmp/c" --headless)
bad=(--floppy "A=$tmp/bad" --drive "C=$tmp/c" --headless)
# name | disk | extra option | keys | outcome line | status
cases=(
    "complete|good||{Enter}{Enter}|install: completed|0"
    "Esc at the banner|good||{Esc}{Enter}|install: terminated by the user|4"
    "Ctrl-Break, Y|good||{Break}y|install: terminated by the user|4"
    "Esc at the end|good||{Enter}{Esc}{Enter}|install: terminated by the user|4"
    "syntax error|bad||{Enter}{Esc}|install: ended by an error: Line: 3 Syntax Error: \"@FOO\" was not expected|5"
    "no memory|good|--set=free=3000|{Enter}{Enter}|install: ended by an error: Out of memory in s_calloc, caller: expand_init: Unable to allocate work_buf|5"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name disk extra keys line expected <<<"$entry"
    if [ "$disk" = good ]; then args=("${good[@]}"); else args=("${bad[@]}"); fi
    [ -n "$extra" ] && args+=("$extra")
    rm -rf "$tmp/c" && mkdir -p "$tmp/c"
    run "$install" "${args[@]}" --type "$keys" --outcome-status
    [ "$last" = "$line" ] || fail "$name: the outcome line is \"$last\""
    [ "$status" = "$expected" ] || fail "$name: status $status with --outcome-status"
    [ "$(wc -l <"$tmp/err")" -ge 26 ] || fail "$name: no screen before the outcome"
    [ -s "$tmp/out" ] && fail "$name: something went to standard output"
    run "$install" "${args[@]}" --type "$keys"
    [ "$last" = "$line" ] || fail "$name: without the option the outcome line is \"$last\""
    [ "$status" = 1 ] || fail "$name: status $status without --outcome-status"
done
cmp -s "$tmp/src/big.dat" "$tmp/c/T/BIG.DAT" && fail "the run without memory installed"

# Keys that run out once the outcome is decided end with that outcome; before,
# with status 3.
run "$install" "${bad[@]}" --type '{Enter}' --outcome-status
[ "$status" = 5 ] || fail "keys ran out at the error: status $status"
[ "$last" = 'install: ended by an error: Line: 3 Syntax Error: "@FOO" was not expected' ] ||
    fail "keys ran out at the error: \"$last\""
run "$install" "${good[@]}" --type '{Enter}' --outcome-status
[ "$status" = 0 ] || fail "keys ran out at the end: status $status, \"$last\""
run "$install" "${good[@]}" --outcome-status
[ "$status" = 3 ] || fail "keys ran out at the banner: status $status"
[ "$last" = 'install: the installer waits for a key that was not typed in' ] ||
    fail "keys ran out at the banner: \"$last\""
# Keys left over are named.
run "$install" "${good[@]}" --type '{Enter}{Enter}abc'
grep -qx 'install: 3 typed keys were not used' "$tmp/err" || fail "no word on the keys left over"
finish
