# Running DOS programs in DOSBox without a screen, for the tests of the DOS build.
#
# dosbox_run SECONDS C_DIR BATCH [DOSBOX_ARGS...]
#   Mounts C_DIR as C:, runs C:\BATCH with `call` (so that the exit after it runs) and ends
#   DOSBox; the extra arguments come before the batch, e.g. -c "mount a DIR -t floppy".
#   A hung DOSBox ignores SIGTERM, hence the KILL. Returns 124 or 137 on a timeout.
#   DOSBOX_CYCLES sets the emulated speed (default max), DOSBOX_MACHINE the video adapter.
# dosbox_or_skip
#   Ends the test with status 77 (skipped) when DOSBox is not installed.

dosbox_or_skip() {
    if ! command -v dosbox >/dev/null 2>&1; then
        echo "SKIP: dosbox is not installed (scripts/setup installs it)"
        exit 77
    fi
}

dosbox_run() {
    seconds=$1
    cdir=$2
    batch=$3
    shift 3
    conf=$cdir/../dosbox.conf
    cat >"$conf" <<CONF
[sdl]
output=surface
[dosbox]
memsize=16
machine=${DOSBOX_MACHINE:-svga_s3}
[cpu]
core=normal
cputype=386
cycles=${DOSBOX_CYCLES:-max}
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
xms=true
ems=true
umb=true
CONF
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s KILL "$seconds" \
        dosbox -conf "$conf" -c "mount c \"$cdir\"" "$@" -c c: -c "call $batch" -c exit \
        >"$cdir/../dosbox.log" 2>&1
}

# Writes the lines given as arguments to FILE with DOS line ends.
dos_lines() {
    file=$1
    shift
    printf '%s\r\n' "$@" >"$file"
}

# keys_file FILE KEY...: writes KEYS.DAT for KEYS.COM. A KEY is enter, esc, a letter or digit
# (unshifted), or disk=FOLDER (the next disk for drive A:, a workstation folder).
keys_file() {
    file=$1
    shift
    : >"$file"
    for key in "$@"; do
        case $key in
        enter) printf '\015\034' >>"$file" ;;
        esc) printf '\033\001' >>"$file" ;;
        disk=*) printf '\377\377%s\000' "${key#disk=}" >>"$file" ;;
        ?)
            # Scan codes of the US layout, as the machine model types them.
            row="1234567890-=..qwertyuiop[]..asdfghjkl;'\`.\\zxcvbnm,./"
            prefix=${row%%"$key"*}
            scan=$((${#prefix} + 2))
            printf "\\$(printf '%03o' "$(printf '%d' "'$key")")\\$(printf '%03o' "$scan")" >>"$file"
            ;;
        *)
            echo "keys_file: unknown key $key" >&2
            return 1
            ;;
        esac
    done
}

# screen_text SCREENS INDEX: the text of screen INDEX (from 0) of a SCREENS.BIN that KEYS.COM
# wrote, as the machine model dumps a screen: 25 lines in UTF-8, trailing blanks dropped.
screen_text() {
    dd if="$1" bs=4000 skip="$2" count=1 2>/dev/null | od -An -v -tu1 -w2 |
        LC_ALL=C awk '{ printf "%c", $1 == 0 ? 32 : $1 }' | fold -b -w 80 |
        iconv -f IBM437 -t UTF-8 | sed 's/ *$//'
    echo
}

# compare_with_hosted: runs INSTALL.EXE in DOSBox and the hosted installer on the same disks
# with the same keys, and fails unless both leave the same files on C: byte for byte, the
# batch file sees ERRORLEVEL 1, and the screen at each wait for a key is the same.
#   Uses: $tmp (a scratch folder) holding dist/disk1, dist/disk2 (when there is a second disk)
#   and c0 (C: before the run); $keys (enter, esc, letters, disk1 and disk2 for the disk
#   changes); $install_exe, $keys_com and $hosted (the hosted installer).
#   Optional: $eat_paragraphs, memory EAT.COM ($eat_com) keeps resident before INSTALL runs;
#   $free_as_dosbox, which gives the hosted run the free memory INSTALL.EXE finds at its start
#   in DOSBox (dosbox_free_at_install, with $freemem_com), so that both fit or fail alike.
compare_with_hosted() {
    rm -rf "$tmp/run" && mkdir "$tmp/run"
    run=$tmp/run
    hosted_free=""
    [ -z "${free_as_dosbox:-}" ] || dosbox_free_at_install
    cp -R "$tmp/c0" "$run/hostc"
    cp -R "$tmp/dist" "$run/hostdist"
    status=0
    hosted_run "$run/hostc" >"$run/hosted.txt" 2>&1 || status=$?
    [ "$status" -eq 1 ] ||
        { cat "$run/hosted.txt"; echo "FAIL: the hosted run ended with $status"; exit 1; }

    # The DOSBox run: the disks with INSTALL.EXE on the first (put there unless mkdist has),
    # the test's own files on D:.
    cp -R "$tmp/c0" "$run/c"
    cp -R "$tmp/dist" "$run/dist"
    [ -e "$run/dist/disk1/INSTALL.EXE" ] || cp "$install_exe" "$run/dist/disk1/INSTALL.EXE"
    test_folder "$run/d"
    # shellcheck disable=SC2086
    keys_file "$run/d/KEYS.DAT" $(echo "$keys" | sed "s|disk\([12]\)|disk=$run/dist/disk\1|g")
    install_batch "$run/d/RUN.BAT" INSTALL
    dosbox_run 120 "$run/c" 'D:\RUN.BAT' -c "mount d \"$run/d\"" \
        -c "mount a \"$run/dist/disk1\" -t floppy" ||
        { tail -20 "$run/dosbox.log"; echo "FAIL: DOSBox did not end (the installer hung?)"; exit 1; }
    [ -e "$run/d/ERRLVL.TXT" ] || { echo "FAIL: the batch file did not go on after INSTALL"; exit 1; }
    [ "$(tr -d '\r ' <"$run/d/ERRLVL.TXT")" = one ] || { echo "FAIL: ERRORLEVEL was not 1"; exit 1; }

    (cd "$run/hostc" && find . -type f | sort) >"$run/hosted.files"
    (cd "$run/c" && find . -type f | sort) >"$run/dosbox.files"
    diff "$run/hosted.files" "$run/dosbox.files" || { echo "FAIL: the files on C: differ"; exit 1; }
    while read -r f; do
        cmp "$run/hostc/$f" "$run/c/$f" || { echo "FAIL: $f differs"; exit 1; }
    done <"$run/hosted.files"

    # The hosted run stopped at a wait prints the screen there.
    waits=$(($(wc -c <"$run/d/SCREENS.BIN") / 4000))
    [ "$waits" -gt 0 ] || { echo "FAIL: INSTALL waited for no key"; exit 1; }
    i=0
    while [ "$i" -lt "$waits" ]; do
        rm -rf "$run/waitc" "$run/hostdist" && cp -R "$tmp/c0" "$run/waitc"
        cp -R "$tmp/dist" "$run/hostdist"
        # Headless, the screen goes to standard error before the launcher's "install:" lines.
        { hosted_run "$run/waitc" "$i" 2>&1 >/dev/null || true; } | grep -v '^install: ' \
            >"$run/hosted_screen.txt" || true
        screen_text "$run/d/SCREENS.BIN" "$i" >"$run/dos_screen.txt"
        diff "$run/hosted_screen.txt" "$run/dos_screen.txt" ||
            { echo "FAIL: the screen at wait $i differs (hosted, then DOSBox)"; exit 1; }
        i=$((i + 1))
    done
    echo "$(wc -l <"$run/hosted.files") files and $waits screens identical"
}

# hosted_keys [COUNT]: the keys of $keys as the hosted installer's --type takes them, only the
# first COUNT that are not disk changes when COUNT is given; a disk change is Ctrl-F4.
hosted_keys() {
    typed=""
    n=0
    for k in $keys; do
        case $k in disk*) ;; *) [ "$n" != "${1:-}" ] || break ;; esac
        case $k in
        enter) typed="$typed{Enter}" ;;
        esc) typed="$typed{Esc}" ;;
        disk*) typed="$typed{Ctrl-F4}" ;;
        *) typed="$typed$k" ;;
        esac
        case $k in disk*) ;; *) n=$((n + 1)) ;; esac
    done
    printf '%s' "$typed"
}

# hosted_run C_DIR [COUNT]: the hosted installer on $run/hostdist with the keys of $keys, only
# the first COUNT that are not disk changes when COUNT is given; its screen dump on stdout.
hosted_run() {
    typed=$(hosted_keys "${2:-}")
    disks="$run/hostdist/disk1@1.44M"
    [ ! -d "$run/hostdist/disk2" ] || disks="$disks,$run/hostdist/disk2@1.44M"
    "$hosted" --floppy "A=$disks" --drive "C=$1" --start 'A:\' --headless \
        --env 'COMSPEC=C:\COMMAND.COM' ${hosted_free:+--set "free=$hosted_free"} --type "$typed"
}

# test_folder DIR: D: of a run, with KEYS.COM, and EAT.COM when $eat_paragraphs is set.
test_folder() {
    mkdir "$1"
    cp "$keys_com" "$1/KEYS.COM"
    [ -z "${eat_paragraphs:-}" ] || cp "$eat_com" "$1/EAT.COM"
}

# install_batch FILE COMMAND: the batch file of compare_with_hosted's DOSBox run, which runs
# COMMAND from A: as it runs INSTALL, in the same environment and memory.
install_batch() {
    dos_lines "$1" '@echo off' 'D:' 'KEYS'
    [ -z "${eat_paragraphs:-}" ] || printf 'EAT %s\r\n' "$eat_paragraphs" >>"$1"
    printf '%s\r\n' 'SET COMSPEC=C:\COMMAND.COM' 'A:' "$2" 'D:' 'IF ERRORLEVEL 2 GOTO other' \
        'IF ERRORLEVEL 1 GOTO one' ':other' 'echo other > ERRLVL.TXT' 'GOTO end' ':one' \
        'echo one > ERRLVL.TXT' ':end' >>"$1"
}

# dosbox_free_at_install: sets hosted_free to the bytes of the largest free block INSTALL.EXE
# finds once it has cut its memory block to its image, in the DOSBox run of
# compare_with_hosted: FREEMEM.COM, under a name as long as INSTALL.EXE's, cuts its block to
# the size the MZ header of $install_exe gives (the PSP, the load module and its extra
# paragraphs) in the same batch file and reports what is left.
dosbox_free_at_install() {
    m=$run/free
    mkdir "$m" "$m/a"
    test_folder "$m/d"
    : >"$m/d/KEYS.DAT"
    cp "$freemem_com" "$m/a/FREEMEM.COM"
    # shellcheck disable=SC2046
    set -- $(od -An -v -tu2 -N12 "$install_exe")
    [ "$1" = 23117 ] || { echo "FAIL: $install_exe is no MZ executable"; exit 1; }
    last=$2
    [ "$last" != 0 ] || last=512
    paragraphs=$((16 + ((($3 - 1) * 512 + last) + 15) / 16 - $5 + $6))
    install_batch "$m/d/RUN.BAT" "FREEMEM $paragraphs"
    mkdir "$m/c"
    dosbox_run 60 "$m/c" 'D:\RUN.BAT' -c "mount d \"$m/d\"" -c "mount a \"$m/a\" -t floppy" ||
        { echo "FAIL: DOSBox did not end (FREEMEM)"; exit 1; }
    [ -s "$m/a/FREE.BIN" ] || { echo "FAIL: FREEMEM.COM measured nothing"; exit 1; }
    hosted_free=$(($(od -An -tu2 "$m/a/FREE.BIN") * 16))
    echo "INSTALL.EXE starts with $hosted_free bytes free in DOSBox"
}
