#!/bin/bash
# Keys typed ahead reach the copy's check for a waiting key: Esc while
# reading or while writing asks "Abort the installation (Y/N)?"; Y ends the
# installation, N lets it finish with the file whole. Another key is dropped.
#   typed_ahead.sh INSTALL MKDIST
. "$(dirname "$0")/lib.sh"
install=$1
make_dist "$2"
question="Abort the installation (Y/N)?"

for phase in Reading Writing; do
    for answer in y n; do
        name="Esc while ${phase,,}, $answer"
        rm -rf "$tmp/c" && mkdir -p "$tmp/c"
        # The screen when the question was asked: the last progress line is the phase's.
        run "$install" --floppy "A=$tmp/dist/disk1" --drive "C=$tmp/c" --headless \
            --outcome-status --type "{Enter}{Ahead:$phase: }{Esc}"
        grep -qF "$question" "$tmp/err" || fail "$name: no question"
        progress=$(grep -E '(Reading|Verifying|Making|Writing): ' "$tmp/err" | tail -n 1)
        case $phase in
        Reading) [[ $progress == *"Reading: A:\\BIG.DAT"* ]] || fail "$name: asked after \"$progress\"" ;;
        Writing) [[ $progress == *"Writing: C:\\T\\BIG.DAT"* ]] || fail "$name: asked after \"$progress\"" ;;
        esac
        rm -rf "$tmp/c" && mkdir -p "$tmp/c"
        run "$install" --floppy "A=$tmp/dist/disk1" --drive "C=$tmp/c" --headless \
            --outcome-status --type "{Enter}{Ahead:$phase: }{Esc}$answer{Enter}"
        if [ "$answer" = y ]; then
            [ "$status" = 4 ] || fail "$name: status $status, \"$last\""
        else
            [ "$status" = 0 ] || fail "$name: status $status, \"$last\""
            cmp -s "$tmp/src/big.dat" "$tmp/c/T/BIG.DAT" || fail "$name: BIG.DAT differs"
        fi
    done
done

# A key other than Esc is dropped: none is left for "Installation complete.",
# where the outcome is decided already.
rm -rf "$tmp/c" && mkdir -p "$tmp/c"
run "$install" --floppy "A=$tmp/dist/disk1" --drive "C=$tmp/c" --headless --outcome-status \
    --type '{Enter}{Ahead:Reading: }x'
[ "$status" = 0 ] || fail "x while reading: status $status, \"$last\""
[ "$last" = "install: completed" ] || fail "x while reading: \"$last\""
grep -qF "Installation complete." "$tmp/err" || fail "x while reading: not at the end"

# A key typed ahead whose text never shows is not typed.
run "$install" --floppy "A=$tmp/dist/disk1" --drive "C=$tmp/c" --headless --type '{Ahead:Nowhere}{Enter}'
[ "$status" = 3 ] || fail "a key due never: status $status"
grep -qF "Ombrel - Installation" "$tmp/err" || fail "a key due never: not at the banner"

run "$install" --floppy "A=$tmp/dist/disk1" --drive "C=$tmp/c" --headless --type '{Enter}{Ahead}'
[ "$status" = 2 ] || fail "{Ahead} without a key: status $status"
finish
