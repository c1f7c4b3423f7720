#!/bin/bash
# Esc typed ahead reaches the copy in the terminal too: while reading or
# while writing the installer asks "Abort the installation (Y/N)?", and the
# user's Y ends it, N lets it finish.
#   typed_ahead.sh PROGRAM MKDIST
. "$(dirname "$0")/lib.sh"

program=$1
mkdist=$2
mkdir -p "$tmp/src"
head -c 100000 /dev/urandom >"$tmp/src/big.dat"
printf '%s\n' 'product "T" "1"' 'disk "Disk 1" disk1' 'file big.dat | @OUT *.*' >"$tmp/src/manifest"
"$mkdist" "$tmp/src/manifest" "$tmp/dist" >/dev/null || fail "mkdist"
{
    printf '%s\r\n' '@DEFINEPROJECT' '@NAME = "T"' '@VERSION = "1"' '@OUTDRIVE = C' \
        '@SUBDIR = "T"' '@REQUIRES @HARDDISK' '@ENDPROJECT'
    cat "$tmp/dist/disks.dat"
} >"$tmp/dist/disk1/INSTALL.DAT"

for phase in Reading Writing; do
    for answer in y n; do
        tmux -L "$socket" kill-server 2>/dev/null
        rm -rf "$tmp/go" "$tmp/status" "$tmp/output" "$tmp/c" && mkdir -p "$tmp/c"
        start_pane 80 25 "$program" --floppy "A=$tmp/dist/disk1" --drive "C=$tmp/c" \
            --type "{Ahead:$phase: }{Esc}"
        wait_for_text "$title"
        tmux -L "$socket" send-keys -t "$target" Enter
        wait_for_text "Abort the installation (Y/N)?"
        last=$(tmux -L "$socket" capture-pane -p -t "$target" | grep -E '(Reading|Verifying|Making|Writing): ' | tail -n 1)
        [[ $last == *"$phase: "* ]] || fail "$phase: asked after \"$last\""
        tmux -L "$socket" send-keys -t "$target" "$answer"
        if [ "$answer" = y ]; then
            wait_for_text "Execution terminated."
            tmux -L "$socket" send-keys -t "$target" Enter
        else
            wait_for_text "Installation complete."
            tmux -L "$socket" send-keys -t "$target" Enter
        fi
        expect_ended_and_restored 1
        if [ "$answer" = n ]; then
            cmp -s "$tmp/src/big.dat" "$tmp/c/T/BIG.DAT" || fail "$phase, n: BIG.DAT differs"
        fi
    done
done
echo "PASS"
