// COPYLOOP.COM: the DOS calls of an installation, made from real mode. Every A:\*.BIN is read
// in 61440-byte pieces and written to C:\SPEED in 30720-byte pieces, then the copy is read
// back whole in 5000-byte pieces: the sizes of the installer's reads, writes and read-back.
// The time it takes is the yardstick for INSTALL.EXE.
        .code16
        .section .text
        .globl  _start
_start:
        // The buffer: the paragraph after this program's 64 KB, which DOS gave it.
        mov     %cs, %ax
        add     $0x1000, %ax
        mov     %ax, buffer_segment
        mov     $0x1A, %ah              // the disk transfer area for find-first
        mov     $dta, %dx
        int     $0x21
        mov     $0x39, %ah
        mov     $target_dir, %dx
        int     $0x21                   // may exist already
        mov     $0x4E, %ah
        xor     %cx, %cx
        mov     $pattern, %dx
        int     $0x21
        jc      done
each:   // Names: A:\NAME and C:\SPEED\NAME.
        mov     $dta + 0x1E, %si
        mov     $source_name + 3, %di
        call    copy_name
        mov     $dta + 0x1E, %si
        mov     $target_name + 9, %di
        call    copy_name

        mov     $0x3D00, %ax
        mov     $source_name, %dx
        int     $0x21
        jc      next
        mov     %ax, source
        mov     $0x3C00, %ax
        xor     %cx, %cx
        mov     $target_name, %dx
        int     $0x21
        jc      next
        mov     %ax, target
1:      mov     source, %bx
        mov     $61440, %cx
        call    read_piece
        jc      2f
        test    %ax, %ax
        jz      2f
        // The piece read goes out in writes of at most 30720 bytes.
        mov     %ax, %si
        xor     %dx, %dx
5:      mov     %si, %cx
        cmp     $30720, %cx
        jbe     6f
        mov     $30720, %cx
6:      sub     %cx, %si
        mov     target, %bx
        push    %ds
        mov     buffer_segment, %ds
        mov     $0x40, %ah
        int     $0x21
        pop     %ds
        add     %cx, %dx
        test    %si, %si
        jnz     5b
        jmp     1b
2:      mov     source, %bx
        mov     $0x3E, %ah
        int     $0x21
        mov     target, %bx
        mov     $0x3E, %ah
        int     $0x21
        // The read-back.
        mov     $0x3D00, %ax
        mov     $target_name, %dx
        int     $0x21
        jc      next
        mov     %ax, target
3:      mov     target, %bx
        mov     $5000, %cx
        call    read_piece
        jc      4f
        test    %ax, %ax
        jnz     3b
4:      mov     target, %bx
        mov     $0x3E, %ah
        int     $0x21
next:   mov     $0x4F, %ah
        int     $0x21
        jnc     each
done:   mov     $0x4C00, %ax
        int     $0x21

// Reads up to CX bytes of handle BX into the buffer; AX bytes read, carry on error.
read_piece:
        push    %ds
        mov     buffer_segment, %ds
        xor     %dx, %dx
        mov     $0x3F, %ah
        int     $0x21
        pop     %ds
        ret

// Copies the NUL-terminated name at SI to DI, with its NUL.
copy_name:
        lodsb
        stosb
        test    %al, %al
        jnz     copy_name
        ret

pattern:
        .asciz  "A:\\*.BIN"
target_dir:
        .asciz  "C:\\SPEED"
source_name:
        .ascii  "A:\\"
        .fill   13, 1, 0
target_name:
        .ascii  "C:\\SPEED\\"
        .fill   13, 1, 0
        .balign 2
buffer_segment:
        .word   0
source: .word   0
target: .word   0
dta:    .fill   43, 1, 0

        .section .note.GNU-stack, "", @progbits
