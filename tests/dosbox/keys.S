// KEYS.COM: a resident key feeder for the DOSBox tests, which have no keyboard.
//
// At start it reads KEYS.DAT from the current directory and stays resident on INT 16h. When a
// program then waits for a key (functions 00h and 10h) and the BIOS has none, the feeder gives
// the next key of the file instead, as a user would type it at that moment; keys are never
// typed ahead. KEYS.DAT holds the key words (scan code high, character low) in order; the word
// FFFFh followed by a NUL-terminated folder changes the disk in drive A: to that folder of the
// workstation (DOSBox's MOUNT run as a child, its output sent to NUL) before the next key, as
// the user would change the disk and then press the key. With the file used up, the BIOS
// waits as usual. Before each key it gives, the feeder appends the text screen (the 4000
// bytes at B800h) to SCREENS.BIN in the folder it was started from, so that a test can compare
// the screens the program showed at its waits.

        .code16
        .section .text
        .globl  _start
_start:
        jmp     init

old_int16:
        .long   0
key_at: .word   keys
keys_end:
        .word   keys

int16_hook:
        cmp     $0x00, %ah
        je      1f
        cmp     $0x10, %ah
        je      1f
chain:  ljmp    *%cs:old_int16
1:      push    %ds
        push    %bx
        mov     $0x40, %bx
        mov     %bx, %ds
        mov     0x1A, %bx               // keyboard buffer head
        cmp     0x1C, %bx               // and tail
        pop     %bx
        pop     %ds
        jne     chain                   // the BIOS has a key: it gives that one
        push    %ax
        push    %si
next_key:
        mov     %cs:key_at, %si
        cmp     %cs:keys_end, %si
        jae     used_up
        mov     %cs:(%si), %ax
        add     $2, %si
        mov     %si, %cs:key_at
        cmp     $0xFFFF, %ax
        jne     give
        call    change_disk
        jmp     next_key
give:   call    save_screen
        pop     %si
        add     $2, %sp                 // the caller's AX: the key replaces it
        iret
used_up:
        pop     %si
        pop     %ax
        jmp     chain

// Mounts the folder named at CS:key_at as drive A: (a floppy drive), and moves key_at past
// its name. The current drive is kept: unmounting the current drive moves DOSBox to Z:.
change_disk:
        pusha
        push    %ds
        push    %es
        mov     %cs, %ax
        mov     %ax, %ds
        mov     %ax, %es
        // The second tail: " a FOLDER -t floppy".
        mov     key_at, %si
        mov     $mount_tail + 1, %di
        movb    $' ', (%di)
        movb    $'a', 1(%di)
        movb    $' ', 2(%di)
        add     $3, %di
1:      lodsb
        test    %al, %al
        jz      2f
        stosb
        jmp     1b
2:      mov     %si, key_at
        mov     $floppy_switch, %si
        mov     $floppy_switch_end - floppy_switch, %cx
        rep movsb
        movb    $'\r', (%di)
        mov     %di, %ax
        sub     $mount_tail + 1, %ax
        mov     %al, mount_tail

        mov     $0x19, %ah
        int     $0x21
        mov     %al, saved_drive
        // Standard output to NUL for the children.
        mov     $0x45, %ah
        mov     $1, %bx
        int     $0x21
        mov     %ax, saved_stdout
        mov     $0x3D01, %ax
        mov     $nul_name, %dx
        int     $0x21
        mov     %ax, %bx
        mov     $0x46, %ah
        mov     $1, %cx
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21

        mov     $unmount_tail, %bx
        call    run_mount
        mov     $mount_tail, %bx
        call    run_mount

        mov     $0x46, %ah
        mov     saved_stdout, %bx
        mov     $1, %cx
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21
        mov     $0x0E, %ah
        mov     saved_drive, %dl
        int     $0x21
        pop     %es
        pop     %ds
        popa
        ret

// Appends the text screen to SCREENS.BIN; AX is kept.
save_screen:
        pusha
        push    %ds
        mov     %cs, %bx
        mov     %bx, %ds
        mov     $0x3D01, %ax
        mov     $screens_name, %dx
        int     $0x21
        jc      1f
        mov     %ax, %bx
        mov     $0x4202, %ax
        xor     %cx, %cx
        xor     %dx, %dx
        int     $0x21
        mov     $0xB800, %ax
        mov     %ax, %ds
        mov     $0x40, %ah
        mov     $4000, %cx
        xor     %dx, %dx
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21
1:      pop     %ds
        popa
        ret

// Runs Z:\MOUNT.COM with the command tail at DS:BX (DS = ES = CS on entry and on return).
run_mount:
        mov     %bx, exec_block + 2
        mov     %cs, exec_block + 4
        mov     %cs, exec_block + 8
        mov     %cs, exec_block + 12
        mov     %ss, saved_ss
        mov     %sp, saved_sp
        mov     $0x4B00, %ax
        mov     $mount_program, %dx
        mov     $exec_block, %bx
        int     $0x21
        // Some DOS versions return from EXEC with only CS:IP kept.
        cli
        mov     %cs:saved_ss, %ss
        mov     %cs:saved_sp, %sp
        sti
        mov     %cs, %ax
        mov     %ax, %ds
        mov     %ax, %es
        ret

mount_program:
        .asciz  "Z:\\MOUNT.COM"
nul_name:
        .asciz  "NUL"
screens_name:
        .asciz  "?:\\SCREENS.BIN"
unmount_tail:
        .byte   5
        .ascii  " -u a\r"
floppy_switch:
        .ascii  " -t floppy"
floppy_switch_end:
        .balign 2
exec_block:
        .word   0                       // the parent's environment
        .word   0, 0                    // the command tail
        .word   blank_fcb, 0
        .word   blank_fcb, 0
blank_fcb:
        .fill   37, 1, 0
saved_ss:
        .word   0
saved_sp:
        .word   0
saved_stdout:
        .word   0
saved_drive:
        .byte   0
mount_tail:
        .fill   130, 1, 0

// ---------------------------------------------------------------------------------------------
init:
        mov     $0x3D00, %ax
        mov     $keys_name, %dx
        int     $0x21
        jc      no_file
        mov     %ax, %bx
        mov     $0x3F, %ah
        mov     $keys_capacity, %cx
        mov     $keys, %dx
        int     $0x21
        jc      no_file
        add     %ax, keys_end
        mov     $0x3E, %ah
        int     $0x21

        // SCREENS.BIN, empty, in the root of the current drive.
        mov     $0x19, %ah
        int     $0x21
        add     $'A', %al
        mov     %al, screens_name
        mov     $0x3C00, %ax
        xor     %cx, %cx
        mov     $screens_name, %dx
        int     $0x21
        jc      no_file
        mov     %ax, %bx
        mov     $0x3E, %ah
        int     $0x21

        mov     $0x3516, %ax
        int     $0x21
        mov     %bx, old_int16
        mov     %es, old_int16 + 2
        mov     $0x2516, %ax
        mov     $int16_hook, %dx
        int     $0x21

        mov     $keys + keys_capacity + 15, %dx
        shr     $4, %dx
        mov     $0x3100, %ax
        int     $0x21

no_file:
        mov     $0x09, %ah
        mov     $no_file_message, %dx
        int     $0x21
        mov     $0x4C01, %ax
        int     $0x21

keys_name:
        .asciz  "KEYS.DAT"
no_file_message:
        .ascii  "KEYS: cannot read KEYS.DAT\r\n$"

        .set    keys_capacity, 4096
        .balign 2
keys:   .fill   keys_capacity, 1, 0

        .section .note.GNU-stack, "", @progbits
