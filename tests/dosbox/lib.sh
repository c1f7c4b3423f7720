# Running DOS programs in DOSBox without a screen, for the tests of the DOS build.
#
# dosbox_run SECONDS C_DIR BATCH [DOSBOX_ARGS...]
#   Mounts C_DIR as C:, runs C:\BATCH with `call` (so that the exit after it runs) and ends
#   DOSBox; the extra arguments come before the batch, e.g. -c "mount a DIR -t floppy".
#   A hung DOSBox ignores SIGTERM, hence the KILL. Returns 124 or 137 on a timeout.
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
    cat >"$conf" <<'CONF'
[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cputype=386
cycles=max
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
