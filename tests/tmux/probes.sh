#!/bin/bash
# A welcome block with conditions and probes shows the facts of the machine
# the launcher describes.
#   probes.sh PROGRAM
. "$(dirname "$0")/lib.sh"

program=$1
mkdir -p "$tmp/c" "$tmp/disk1"
printf '%s\r\n' '@DEFINEPROJECT' '@NAME = "Tmux"' '@VERSION = "1"' '@OUTDRIVE = C' \
    '@SUBDIR = "TMUX"' '@REQUIRES @HARDDISK' '@ENDPROJECT' '@WELCOME' \
    'DOS @OSMAJOR.@OSMINOR, CPU @CPU, RAM @RAMTOTAL, EMS @EMMMAJOR.@EMMMINOR @EMMTOTAL/@EMMAVAIL' \
    '@IF (@CPU >= 286 && @VIDEOCARD == '"'"'E'"'"') an AT with EGA @ELSE another machine @ENDIF' \
    '@IF (@NETBIOS || @NDP) net or coprocessor @ENDIF' \
    '' '' '@PAUSE' '@ENDWELCOME' \
    '@DEFINEDISK @LABEL = "Disk 1" @ENDDISK' >"$tmp/disk1/INSTALL.DAT"

start_pane 80 25 "$program" --floppy "A=$tmp/disk1" --drive "C=$tmp/c" --start 'A:\' \
    --machine at-ega --set dos=3.30 --set ems=4.0/128/40 --set ndp=0
wait_for_text "$title"
tmux -L "$socket" send-keys -t "$target" Enter
wait_for_text "DOS 3.30, CPU 286, RAM 655360, EMS 4.0 2097152/655360"
wait_for_text "an AT with EGA"
pane_shows "another machine" && fail "the false branch was shown"
pane_shows "net or coprocessor" && fail "a false condition was shown"
finish_install
expect_ended_and_restored 1
echo "PASS"
