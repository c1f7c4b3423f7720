#!/bin/bash
# The script asks the disk type, the drive, the directory, a group and options
# by real keys, and the answers are what the plan holds: a closing welcome
# block shows them through the script's own keywords and conditions.
#   choices.sh PROGRAM
. "$(dirname "$0")/lib.sh"

program=$1
mkdir -p "$tmp/c" "$tmp/d" "$tmp/disk1"
printf '%s\r\n' '@DEFINEPROJECT' '@NAME = "Tmux"' '@VERSION = "1"' '@OUTDRIVE = C' \
    '@SUBDIR = "TMUX"' '@GROUP = "A"' '@ENDPROJECT' \
    '@GETGROUPS' 'Which part?' '@SET A = "Part A"' '@SET B = "Part B"' '@ENDGROUPS' \
    '@GETOPTION' 'Which extras?' '@CHECK' '@OPTION 1 = "Extra one"' '@OPTION 2 = "Extra two"' \
    '@OPTION 32000 = "Done"' '@ENDOPTION' \
    '@DEFINEDISK @LABEL = "Disk 1" @ENDDISK' \
    '@GETOUTDRIVE' 'Where to?' '@ENDOUTDRIVE' \
    '@GETSUBDIR' '@PROMPT = " Install into: "' '@ENDSUBDIR' \
    '@WELCOME' \
    'Plan: @OUTDRIVE:@SUBDIR removable=@REMOVABLE' \
    'groups @IF ('"'"'A'"'"' [= @GROUP) A @ENDIF@IF ('"'"'B'"'"' [= @GROUP) B @ENDIF' \
    'options @IF (1 [= @OPTION) 1 @ENDIF@IF (2 [= @OPTION) 2 @ENDIF end' \
    '' '' '@PAUSE' '@ENDWELCOME' >"$tmp/disk1/INSTALL.DAT"

start_pane 80 25 "$program" --floppy "A=$tmp/disk1" --drive "C=$tmp/c" --drive "D=$tmp/d" \
    --start 'A:\'
wait_for_text "$title"
tmux -L "$socket" send-keys -t "$target" Enter

wait_for_text "Part B"                                     # the group list
tmux -L "$socket" send-keys -t "$target" Down Enter
wait_for_text "Extra two"                                  # the option list: 2, then done
tmux -L "$socket" send-keys -t "$target" Down Enter
wait_for_text "X"
tmux -L "$socket" send-keys -t "$target" Down Enter
wait_for_text "Please select the output disk type:"
tmux -L "$socket" send-keys -t "$target" Enter             # Hard Disk
wait_for_text "Drive D:"
tmux -L "$socket" send-keys -t "$target" Down Enter        # D:
wait_for_text "Install into:"
tmux -L "$socket" send-keys -t "$target" C-End BSpace BSpace BSpace BSpace BSpace \
    'APPS\OMB' Enter
wait_for_text "Plan: D:\\APPS\\OMB\\ removable=0"
wait_for_text "groups  B"
wait_for_text "options  2  end"
[ -e "$tmp/d/12345678.123" ] && fail "the write test file was left on D:"
finish_install
expect_ended_and_restored 1
echo "PASS"
