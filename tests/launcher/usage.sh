#!/bin/bash
# The launcher's own messages: a fault in the options is one line naming the
# option and its value, and a pointer to --help; folders that are missing, are
# files, or are mapped twice are refused; a start without INSTALL.DAT in
# reach is told before the installer starts.
#   usage.sh INSTALL
. "$(dirname "$0")/lib.sh"
install=$1
mkdir -p "$tmp/c" "$tmp/a" "$tmp/empty"
touch "$tmp/file" "$tmp/a/INSTALL.DAT"
ln -s "$tmp/c" "$tmp/link"
pointer="install: see install --help for the options"

# arguments (separated by blanks) | the first line of standard error
cases=(
    "--type --headless|install: --type needs the keys"
    "--start nowhere --drive C=$tmp/c|install: --start nowhere: not a drive and directory such as A:\\"
    "--env novalue|install: --env novalue: not NAME=VALUE"
    "--set cpu=186|install: --set cpu=186: "
    "--type {Bogus}|install: --type {Bogus}: unknown key name {Bogus}"
    "--floppy A=$tmp/a@2.88M|install: --floppy A: unknown capacity \"2.88M\" (360K, 720K, 1.2M or 1.44M)"
    "--frobnicate|install: unknown option \"--frobnicate\""
    "--drive C=$tmp/none|install: --drive C=$tmp/none: no such folder"
    "--drive C=$tmp/file|install: --drive C: $tmp/file: not a folder nor a FAT disk image (too short for a boot sector)"
    "--floppy A=$tmp/a,$tmp/none|install: --floppy A=$tmp/none: no such folder"
    "--drive C=$tmp/c --drive D=$tmp/link|install: --drive D=$tmp/link: the folder is mapped already by --drive C=$tmp/c; give each drive and disk a folder of its own"
    "--floppy A=$tmp/a,$tmp/a|install: --floppy A=$tmp/a: the folder is mapped already by --floppy A=$tmp/a; give each drive and disk a folder of its own"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r arguments expected <<<"$entry"
    read -ra args <<<"$arguments"
    run "$install" "${args[@]}" --headless
    first=$(head -n 1 "$tmp/err")
    [ "$status" = 2 ] || fail "$arguments: status $status"
    [[ $first == "$expected"* ]] || fail "$arguments: \"$first\""
    case $expected in
    *"--help"* | *folder*) ;;
    *) [ "$last" = "$pointer" ] || fail "$arguments: no pointer to --help" ;;
    esac
    [ "$(wc -l <"$tmp/err")" -le 2 ] || fail "$arguments: more than the line and the pointer"
done

run "$install" --version
[[ $(cat "$tmp/out") == "install (Ombrel installation set) "[0-9]* ]] || fail "--version: $(cat "$tmp/out")"
run "$install" --help
grep -q -- "--outcome-status" "$tmp/out" || fail "--help does not tell --outcome-status"
grep -q "Exit status" "$tmp/out" || fail "--help does not tell the exit statuses"

# No INSTALL.DAT in the start directory nor on A:: said first, then the
# installer's own prompt.
note="install: neither the start directory C:\\ nor A:\\ holds INSTALL.DAT; the installer will ask for the disk"
run "$install" --drive "C=$tmp/c" --floppy "A=$tmp/empty" --start 'C:\' --headless --type '{Enter}'
[ "$(head -n 1 "$tmp/err")" = "$note" ] || fail "no note: $(head -n 1 "$tmp/err")"
grep -q "place Master Distribution Disk 1 in drive A:" "$tmp/err" || fail "not the installer's prompt"
run "$install" --drive "C=$tmp/c" --headless --type '{Enter}'
[ "$(head -n 1 "$tmp/err")" = "install: the start directory C:\\ holds no INSTALL.DAT and there is no drive A:; the installer will ask for the disk" ] ||
    fail "no note without A:: $(head -n 1 "$tmp/err")"
run "$install" --drive "C=$tmp/c" --floppy "A=$tmp/a" --start 'C:\' --headless --type '{Enter}'
grep -q "holds no INSTALL.DAT" "$tmp/err" && fail "a note though A: holds INSTALL.DAT"
finish
