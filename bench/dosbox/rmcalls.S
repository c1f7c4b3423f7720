// RMCALLS.COM: 200000 INT 21h calls (function 30h) from real mode, timed by the BIOS tick
// count, which goes to RMCALLS.TXT in decimal, as SWITCH.EXE does for protected mode.
        .code16
        .section .text
        .globl  _start
_start:
        mov     $0x40, %ax
        mov     %ax, %es
        mov     %es:0x6C, %bx
1:      cmp     %es:0x6C, %bx           // start on a tick edge
        je      1b
        mov     %es:0x6C, %ebp
        mov     $200000, %esi
2:      mov     $0x30, %ah
        int     $0x21
        dec     %esi
        jnz     2b
        mov     %es:0x6C, %eax
        sub     %ebp, %eax
        // The count in decimal.
        mov     $line_end, %di
        mov     $10, %ecx
3:      xor     %edx, %edx
        div     %ecx
        add     $'0', %dl
        dec     %di
        mov     %dl, (%di)
        test    %eax, %eax
        jnz     3b
        mov     %di, %si
        mov     $0x3C00, %ax
        xor     %cx, %cx
        mov     $name, %dx
        int     $0x21
        mov     %ax, %bx
        mov     $line_end + 2, %cx
        sub     %si, %cx
        mov     %si, %dx
        mov     $0x40, %ah
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21
        mov     $0x4C00, %ax
        int     $0x21

name:   .asciz  "RMCALLS.TXT"
        .fill   10, 1, 0
line_end:
        .ascii  "\r\n"

        .section .note.GNU-stack, "", @progbits
