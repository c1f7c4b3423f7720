#!/bin/bash
# Unattended installs of the sample distribution: --auto answers every wait
# by its kind and --answer the wait whose screen shows its text. C: ends byte
# for byte as the same answers typed by hand leave it; a disk nobody has ends
# the run with an error naming its label; answers that answer nothing, or
# fit no item, are errors naming them.
#   unattended.sh INSTALL MKDIST SOURCE_DIR INSTALL.EXE
. "$(dirname "$0")/lib.sh"
install=$1
mkdist=$2
source=$3
(cd "$source" && "$mkdist" --installer "$4" demo/manifest "$tmp/dist") >/dev/null ||
    { echo "FAIL: mkdist"; exit 1; }
both=(--floppy "A=$tmp/dist/disk1@1.44M,$tmp/dist/disk2@1.44M" --headless --outcome-status)
prompt='Install into directory:'

# By hand: banner, welcome, the group, the directory emptied with Esc and
# typed, the disk type, disk 2, disk 1 again for the closing block, its text
# and the completion.
mkdir -p "$tmp/typed"
run "$install" "${both[@]}" --drive "C=$tmp/typed" \
    --type '{Enter}{Enter}{Enter}{Esc}\APPS\OMB{Enter}{Enter}{Ctrl-F4}{Enter}{Ctrl-F4}{Enter}{Enter}{Enter}'
[ "$status" = 0 ] || fail "typed by hand: status $status, \"$last\""
[ -f "$tmp/typed/APPS/OMB/README.TXT" ] || fail "typed by hand: nothing in C:\\APPS\\OMB"

mkdir -p "$tmp/auto"
run "$install" "${both[@]}" --drive "C=$tmp/auto" --auto --answer "$prompt=\\APPS\\OMB"
[ "$status" = 0 ] || fail "--auto: status $status, \"$last\""
[ "$last" = "install: completed" ] || fail "--auto: \"$last\""
diff -r "$tmp/typed" "$tmp/auto" >/dev/null || fail "--auto: C: differs from the install by hand"

# The list takes the item named; the extras come with it.
mkdir -p "$tmp/extras"
run "$install" "${both[@]}" --drive "C=$tmp/extras" --auto \
    --answer 'Which parts=The program, its forms and the extras'
[ "$status" = 0 ] || fail "list answer: status $status, \"$last\""
[ -f "$tmp/extras/OMBREL/EXTRAS.TXT" ] || fail "list answer: no EXTRAS.TXT"
[ -f "$tmp/auto/APPS/OMB/EXTRAS.TXT" ] && fail "the default group installed the extras"

# Disk 2 is missing: an error naming its label, not a loop.
mkdir -p "$tmp/one"
run timeout 60 "$install" --floppy "A=$tmp/dist/disk1" --drive "C=$tmp/one" --headless \
    --outcome-status --auto
[ "$status" = 5 ] || fail "no disk 2: status $status, \"$last\""
[[ $last == "install: ended by an error: "*'"Master Distribution Disk 2"'* ]] ||
    fail "no disk 2: \"$last\""

# Answers that answer nothing, or name no item of the list.
cases=(
    "no such wait|Nowhere to be seen=x|install: ended by an error: --answer 'Nowhere to be seen=x' answered no wait"
    "no such item|Which parts=Everything|install: ended by an error: --answer 'Which parts=Everything': the list has no item \"Everything\""
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name answer line <<<"$entry"
    rm -rf "$tmp/c" && mkdir -p "$tmp/c"
    run "$install" "${both[@]}" --drive "C=$tmp/c" --auto --answer "$answer"
    [ "$status" = 5 ] || fail "$name: status $status"
    [ "$last" = "$line" ] || fail "$name: \"$last\""
done

# A damaged file: --auto says No to skipping it, which is an error, and the
# partial file is gone.
cp -r "$tmp/dist" "$tmp/damaged"
printf 'X' | dd of="$tmp/damaged/disk1/README.TXT" bs=1 seek=10 conv=notrunc 2>/dev/null
rm -rf "$tmp/c" && mkdir -p "$tmp/c"
run "$install" --floppy "A=$tmp/damaged/disk1,$tmp/damaged/disk2" --drive "C=$tmp/c" \
    --headless --outcome-status --auto
[ "$status" = 5 ] || fail "damaged file: status $status, \"$last\""
[[ $last == "install: ended by an error: "*"(Y/N)?" ]] || fail "damaged file: \"$last\""
[ -e "$tmp/c/OMBREL/README.TXT" ] && fail "damaged file: README.TXT stays"
finish
