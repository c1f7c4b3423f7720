#!/bin/sh
# INSTALL.EXE installs the sample distribution of demo/ on a real DOS: FreeDOS booted in qemu,
# the distribution's floppy images in drive A: and a FAT16 hard disk image as C:. The test
# changes the disk in the drive at each disk prompt as a user does (qemu's monitor), presses
# each key only once the screen is the one the hosted installer shows at that wait, and at the
# end compares C: with the hosted installer's run on the same images, file for file and byte
# for byte.
#
#   install_demo.sh INSTALL.EXE QEXIT.COM HOSTED_INSTALL MKDIST SOURCE_DIR
#
# Skipped (status 77) when qemu, mtools or the FreeDOS boot floppy is missing; the floppy is
# found at OMBREL_FREEDOS_IMAGE, else beside the checkout in ../shared/freedos.
set -eu
# dos_lines, and the other helpers of the DOS tests.
. "$(dirname "$0")/../dosbox/lib.sh"
install_exe=$1
qexit_com=$2
hosted=$3
mkdist=$4
source=$5
boot_image=${OMBREL_FREEDOS_IMAGE:-$source/../shared/freedos/boot-1440k.img}

skip() {
    echo "SKIP: $1"
    exit 77
}
command -v qemu-system-i386 >/dev/null 2>&1 || skip "qemu-system-i386 is not installed"
command -v mcopy >/dev/null 2>&1 || skip "mtools is not installed"
command -v mkfs.fat >/dev/null 2>&1 || skip "dosfstools is not installed"
[ -f "$boot_image" ] || skip "no FreeDOS boot floppy at $boot_image"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-qemu.XXXXXX")
qemu_pid=""
cleanup() {
    [ -z "$qemu_pid" ] || kill -9 "$qemu_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $1"
    exit 1
}

# The distribution of the demo's manifest, its images written by mkdist, with boot-file blocks
# before the script's tail, so that AUTOEXEC.BAT and CONFIG.SYS are merged with their backups.
cp -R "$source/demo/src" "$tmp/src"
cp "$source/demo/script.head" "$tmp"
dos_lines "$tmp/tail.dat" \
    '@SETAUTOEXEC @PATH = "@OUTDRIVE:\\@SUBDIR" @VERBATIM "SET OMBREL=@OUTDRIVE:\\@SUBDIR"' \
    '  @OVERWRITE @ENDAUTOEXEC' '@SETCONFIG @FILES = 30 @BUFFERS = 20 @OVERWRITE @ENDCONFIG'
cat "$source/demo/script.tail" >>"$tmp/tail.dat"
sed 's/^script .*/script script.head tail.dat/' "$source/demo/manifest" >"$tmp/manifest"
"$mkdist" --installer "$install_exe" "$tmp/manifest" "$tmp/dist" >/dev/null
for disk in disk1 disk2; do
    [ -f "$tmp/dist/$disk.img" ] || fail "mkdist wrote no $disk.img"
done

# C: before the run: the boot files to merge into.
mkdir "$tmp/c0"
dos_lines "$tmp/c0/AUTOEXEC.BAT" '@ECHO OFF' 'PATH C:\DOS'
dos_lines "$tmp/c0/CONFIG.SYS" 'FILES=20' 'BUFFERS=10'

# The hard disk: one FAT16 partition of 65 cylinders of 16 heads and 63 sectors, its table
# written here so that its CHS fields match the geometry qemu is given; 2 KB clusters, which
# the FreeDOS kernel of the boot floppy reads. The test's own programs go in C:\QTEST.
sectors=65520
offset=$((63 * 512))
hd=$tmp/hd.img
truncate -s $((sectors * 512)) "$hd"
printf '\200\001\001\000\006\017\077\100\077\000\000\000\261\377\000\000' |
    dd of="$hd" bs=1 seek=446 conv=notrunc status=none
printf '\125\252' | dd of="$hd" bs=1 seek=510 conv=notrunc status=none
mkfs.fat -F 16 -g 16/63 -s 4 --offset 63 -h 63 -n OMBREL "$hd" $(((sectors - 63) / 2)) >/dev/null
cp "$boot_image" "$tmp/boot.img"
mcopy -i "$tmp/boot.img" ::/COMMAND.COM "$tmp/COMMAND.COM"
mmd -i "$hd@@$offset" ::/QTEST
mcopy -i "$hd@@$offset" "$tmp/COMMAND.COM" ::/QTEST/COMMAND.COM
mcopy -i "$hd@@$offset" "$qexit_com" ::/QTEST/QEXIT.COM
mcopy -i "$hd@@$offset" "$tmp/c0/AUTOEXEC.BAT" "$tmp/c0/CONFIG.SYS" ::/
# The boot floppy starts the shell from C:, so that it can leave drive A: to the distribution,
# and waits at a pause for the first disk. ERRORLEVEL leaves qemu through QEXIT.
dos_lines "$tmp/RUN.BAT" '@ECHO OFF' 'PAUSE' 'A:' 'INSTALL' 'C:' \
    'IF ERRORLEVEL 2 C:\QTEST\QEXIT 2' 'IF ERRORLEVEL 1 C:\QTEST\QEXIT 1' 'C:\QTEST\QEXIT 0'
mcopy -i "$hd@@$offset" "$tmp/RUN.BAT" ::/QTEST/RUN.BAT
dos_lines "$tmp/CONFIG.SYS" 'FILES=20' 'BUFFERS=20' 'SHELL=C:\QTEST\COMMAND.COM C:\QTEST /E:512 /P'
dos_lines "$tmp/AUTOEXEC.BAT" '@ECHO OFF' 'C:\QTEST\RUN.BAT'
mcopy -o -i "$tmp/boot.img" "$tmp/CONFIG.SYS" "$tmp/AUTOEXEC.BAT" ::/

# The hosted installer on the same images, on a machine of the same DOS and memory (the BIOS
# of qemu keeps 1 KB for itself); with a COUNT, only the first COUNT keys (disk
# changes aside), so that it stops at that wait and prints its screen.
keys="enter enter enter enter enter disk2 enter disk1 enter enter enter enter"
hosted_run() {
    typed=$(hosted_keys "${2:-}")
    cp "$tmp/dist/disk1.img" "$tmp/dist/disk2.img" "$tmp/hosted"
    "$hosted" --floppy "A=$tmp/hosted/disk1.img,$tmp/hosted/disk2.img" --drive "C=$1" \
        --start 'A:\' --headless --env 'COMSPEC=C:\QTEST\COMMAND.COM' --set dos=7.10 --set ram=639 \
        --type "$typed"
}
mkdir "$tmp/hosted" "$tmp/screens"
waits=0
for k in $keys; do
    case $k in disk*) continue ;; esac
    rm -rf "$tmp/waitc" && cp -R "$tmp/c0" "$tmp/waitc"
    { hosted_run "$tmp/waitc" "$waits" 2>&1 >/dev/null || true; } | grep -v '^install: ' \
        >"$tmp/screens/$waits.txt" || true
    waits=$((waits + 1))
done
cp -R "$tmp/c0" "$tmp/hostc"
status=0
hosted_run "$tmp/hostc" >"$tmp/hosted.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || { cat "$tmp/hosted.txt"; fail "the hosted run ended with $status"; }

# qemu, its monitor on a pipe: commands go in through descriptor 3, answers to monitor.out.
mkfifo "$tmp/monitor.in"
: >"$tmp/monitor.out"
qemu-system-i386 -display none -m 16 -boot a \
    -drive "file=$tmp/boot.img,format=raw,if=floppy,index=0" \
    -drive "file=$hd,format=raw,if=none,id=hd" -device ide-hd,drive=hd,cyls=65,heads=16,secs=63 \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 -monitor stdio \
    <"$tmp/monitor.in" >>"$tmp/monitor.out" 2>"$tmp/qemu.err" &
qemu_pid=$!
exec 3>"$tmp/monitor.in"
# Once qemu has ended, a command to its monitor fails rather than ending this script.
trap '' PIPE
monitor() {
    echo "$*" >&3 2>/dev/null || true
}

# screen: the text screen of the machine now, as the hosted installer dumps one: 25 lines in
# UTF-8, trailing blanks dropped.
screen() {
    start=$(($(wc -c <"$tmp/monitor.out") + 1))
    echo 'xp /2000hx 0xb8000' >&3 2>/dev/null || return 1
    tries=0
    until tail -c +"$start" "$tmp/monitor.out" | grep -q '^00000000000b8f90:'; do
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || return 1
        sleep 0.05
    done
    # Each word is the attribute and the character, "0x0741"; the character is its low byte.
    tail -c +"$start" "$tmp/monitor.out" | LC_ALL=C awk '
        BEGIN { for (i = 0; i < 16; i++) hex[substr("0123456789abcdef", i + 1, 1)] = i }
        /^00000000000b8/ {
            for (i = 2; i <= NF; i++) {
                c = hex[substr($i, 5, 1)] * 16 + hex[substr($i, 6, 1)]
                printf "%c", c < 32 ? 32 : c
            }
        }' |
        fold -b -w 80 | head -25 | iconv -f IBM437 -t UTF-8 | sed 's/ *$//'
    echo
}

# wait_for_screen FILE SECONDS: until the machine shows the screen of FILE.
wait_for_screen() {
    deadline=$(($(date +%s) + $2))
    while :; do
        screen >"$tmp/now.txt" || true
        cmp -s "$tmp/now.txt" "$1" && return 0
        kill -0 "$qemu_pid" 2>/dev/null || return 1
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.3
    done
}

# The first disk, once the batch file pauses for it; FreeDOS takes a disk as unchanged for
# about 2 s after its last access, so each change waits for 3 s of quiet.
deadline=$(($(date +%s) + 60))
until screen | grep -q 'Press any key'; do
    [ "$(date +%s)" -lt "$deadline" ] || { screen; fail "FreeDOS did not start the batch file"; }
    sleep 0.5
done
change_disk() {
    monitor "change floppy0 $tmp/dist/$1.img raw"
    sleep 3
}
change_disk disk1
monitor 'sendkey ret'

# A disk change comes at the next wait, before its key, as the user changes the disk when the
# installer asks for it.
wait=0
disk=""
for k in $keys; do
    case $k in
    disk*)
        disk=$k
        continue
        ;;
    enter) key=ret ;;
    *) key=$k ;;
    esac
    wait_for_screen "$tmp/screens/$wait.txt" 120 || {
        diff "$tmp/screens/$wait.txt" "$tmp/now.txt" || true
        fail "the screen at wait $wait differs (hosted, then FreeDOS)"
    }
    [ -z "$disk" ] || change_disk "$disk"
    disk=""
    monitor "sendkey $key"
    # A key that the installer took changes the screen; one that came too early is sent again.
    tries=0
    while cmp -s "$tmp/now.txt" "$tmp/screens/$wait.txt" && [ "$tries" -lt 20 ] &&
        kill -0 "$qemu_pid" 2>/dev/null; do
        sleep 0.3
        screen >"$tmp/now.txt" || true
        tries=$((tries + 1))
        [ $((tries % 10)) -ne 0 ] || monitor "sendkey $key"
    done
    wait=$((wait + 1))
done

# The batch file passes ERRORLEVEL out: QEXIT 1 ends qemu with status 3.
status=0
deadline=$(($(date +%s) + 60))
while kill -0 "$qemu_pid" 2>/dev/null; do
    [ "$(date +%s)" -lt "$deadline" ] || { screen; fail "the installer did not end"; }
    sleep 0.3
done
wait "$qemu_pid" || status=$?
qemu_pid=""
[ "$status" -eq 3 ] || fail "qemu ended with $status, not 3 (ERRORLEVEL 1)"

mkdir "$tmp/c"
mcopy -s -n -i "$hd@@$offset" '::/*' "$tmp/c"
rm -rf "$tmp/c/QTEST"
(cd "$tmp/hostc" && find . -type f | sort) >"$tmp/hosted.files"
(cd "$tmp/c" && find . -type f | sort) >"$tmp/dos.files"
diff "$tmp/hosted.files" "$tmp/dos.files" || fail "the files on C: differ (hosted, then FreeDOS)"
while read -r f; do
    cmp "$tmp/hostc/$f" "$tmp/c/$f" || fail "$f differs"
done <"$tmp/hosted.files"
[ -e "$tmp/c/OMBREL/MANUAL.TXT" ] && grep -q 'C:\\OMBREL' "$tmp/c/AUTOEXEC.BAT" ||
    fail "the product or its PATH is missing"
echo "$(wc -l <"$tmp/hosted.files") files and $waits screens identical"
echo "PASS"
