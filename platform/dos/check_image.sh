#!/bin/sh
# Checks a linked DOS program for instructions a 386 does not have (the compiled code is
# assembled for a 386 already; this catches the prebuilt libgcc routines) and for a size in
# memory over the conventional memory a DOS machine has for it, BUDGET bytes (600 KB unless
# given), and prints that size beside it. A program that fails is deleted, so that the next
# build makes it again.
#   check_image.sh ELF EXE OBJDUMP NM [BUDGET]
set -eu
elf=$1
exe=$2
objdump=$3
nm=$4
# DOS, its buffers and a few drivers leave about 600 KB of the 640 KB.
budget=${5:-$((600 * 1024))}
name=$(basename "$exe")

newer=$("$objdump" -d --no-show-raw-insn -j .text "$elf" |
    grep -E '^ +[0-9a-f]+:' |
    grep -Ei '	(cmov|bswap|cmpxchg|xadd|invd|wbinvd|invlpg|cpuid|rdtsc|rdmsr|wrmsr|rdpmc|sys(enter|exit|call)|fcmov|f(u)?comip?|ud2|nop[wl]|movbe|popcnt|lzcnt|tzcnt|fisttp|endbr)|%[xy]?mm[0-9]' ||
    true)
if [ -n "$newer" ]; then
    echo "$name: instructions newer than the 386:" >&2
    echo "$newer" | head -20 >&2
    rm -f "$exe"
    exit 1
fi

symbol() {
    printf '%d' "0x$("$nm" "$elf" | awk -v s="$1" '$3 == s { print $1 }')"
}
load=$(symbol load_end)
stack_bottom=$(symbol pm_stack_bottom)
end=$(symbol __bss_end)
file=$(wc -c <"$exe")
memory=$((end + 256)) # with the program segment prefix
echo "$name: file $file bytes; in memory $memory bytes (code and data $load, zero-filled" \
    "$((stack_bottom - load)), stack $((end - stack_bottom))); $((budget - memory)) bytes of a" \
    "$budget-byte conventional-memory budget left for the heap and the programs it starts"
if [ "$memory" -gt "$budget" ]; then
    echo "$name: $memory bytes in memory, $((memory - budget)) more than the $budget-byte" \
        "conventional-memory budget" >&2
    rm -f "$exe"
    exit 1
fi
