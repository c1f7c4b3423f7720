# Helpers for the end-to-end tests of the terminal screen: each test runs the
# program in a pane of a private tmux server, looks at the pane and at what
# the program left of the terminal.
#
# A test script sources this file, then calls start_pane and the checks.
# Every wait polls with a deadline instead of sleeping a fixed time.

set -u

# What the installer shows on its first screen, the banner.
title="Ombrel - Installation"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-tmux.XXXXXX")
socket="ombrel-test-$$"
target="t:0.0"
unset TMUX

finish() {
    tmux -L "$socket" kill-server 2>/dev/null
    rm -rf "$tmp"
}
trap finish EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -f "$tmp/output" ]; then
        echo "--- what the program wrote (escaped):" >&2
        tail -c 2000 "$tmp/output" | od -c | tail -n 40 >&2
    fi
    echo "--- the pane:" >&2
    tmux -L "$socket" capture-pane -p -t "$target" >&2 2>/dev/null
    exit 1
}

# start_pane COLUMNS ROWS PROGRAM [ARGUMENTS...]
# Runs the program in a new COLUMNSxROWS pane. The pane's shell records the
# terminal modes before and after, the program's exit status and its pid;
# everything the program writes is logged to $tmp/output.
start_pane() {
    local columns=$1 rows=$2
    shift 2
    printf 'set -g status off\nset -g default-terminal tmux-256color\nset -g history-limit 0\n' \
        >"$tmp/tmux.conf"
    # The pane runs this script; it waits for "go" so that the output log is
    # in place before the program writes anything.
    {
        echo '#!/bin/sh'
        echo "cd '$tmp'"
        echo 'while [ ! -e go ]; do sleep 0.05; done'
        echo 'stty -g > modes.before'
        # A subshell writes its pid and becomes the program, in the foreground.
        printf '%s' 'sh -c '\''echo $$ > pid; exec "$@"'\'' program'
        for argument in "$@"; do
            printf " '%s'" "$(printf '%s' "$argument" | sed "s/'/'\\\\''/g")"
        done
        echo
        echo 'echo $? > status.tmp'
        echo 'stty -g > modes.after'
        echo 'mv status.tmp status'
        echo 'exec sleep 600'
    } >"$tmp/pane.sh"
    chmod +x "$tmp/pane.sh"
    tmux -L "$socket" -f "$tmp/tmux.conf" new-session -d -s t -x "$columns" -y "$rows" \
        "env LANG=C.UTF-8 LC_ALL=C.UTF-8 ${PANE_ENV:-} $tmp/pane.sh" || fail "tmux did not start"
    tmux -L "$socket" pipe-pane -o -t "$target" "cat >> '$tmp/output'" || fail "no pipe-pane"
    touch "$tmp/go"
}

# wait_until DESCRIPTION COMMAND...: runs COMMAND until it succeeds, for up
# to 10 seconds.
wait_until() {
    local description=$1
    shift
    local tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -ge 100 ] && fail "timed out waiting: $description"
        sleep 0.1
    done
}

pane_shows() { tmux -L "$socket" capture-pane -p -t "$target" | grep -qF -- "$1"; }
wait_for_text() { wait_until "the pane to show \"$1\"" pane_shows "$1"; }
program_ended() { [ -e "$tmp/status" ]; }
program_pid() { cat "$tmp/pid"; }
pane_format() { tmux -L "$socket" display -p -t "$target" "$1"; }

# The program has ended with status $1 and left the terminal as it found it:
# the same modes, the main screen, the cursor visible.
expect_ended_and_restored() {
    local expected=$1
    wait_until "the program to end" program_ended
    local status
    status=$(cat "$tmp/status")
    [ "$status" = "$expected" ] || fail "exit status $status, expected $expected"
    cmp -s "$tmp/modes.before" "$tmp/modes.after" ||
        fail "terminal modes changed: $(cat "$tmp/modes.before") -> $(cat "$tmp/modes.after")"
    [ "$(pane_format '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
    [ "$(pane_format '#{cursor_flag}')" = 1 ] || fail "the cursor is hidden"
    # In the bytes too: no cursor-off after the last cursor-on.
    local last
    last=$(grep -ao $'\e\[?25[lh]' "$tmp/output" | tail -n 1)
    [ "$last" != $'\e[?25l' ] || fail "the program left the cursor switched off"
}

# make_disk DIR: a folder holding the smallest installation script.
make_disk() {
    mkdir -p "$1"
    printf '%s\r\n' '@DEFINEPROJECT' '@NAME = "Tmux"' '@VERSION = "1"' '@INDRIVE = A' \
        '@OUTDRIVE = C' '@SUBDIR = "TMUX"' '@REQUIRES @HARDDISK' '@ENDPROJECT' \
        '@DEFINEDISK @LABEL = "Disk 1" @ENDDISK' >"$1/INSTALL.DAT"
}

# finish_install: from the banner, a key to the end of the installation and
# a key to leave it.
finish_install() {
    tmux -L "$socket" send-keys -t "$target" Enter
    wait_for_text "Installation complete."
    tmux -L "$socket" send-keys -t "$target" Enter
}
