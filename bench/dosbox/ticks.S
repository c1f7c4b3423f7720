// TICKS.COM: appends the BIOS tick count (0040:006Ch, 18.2 a second) to TICKS.TXT in the
// current directory as eight hexadecimal digits and a line end.
        .code16
        .section .text
        .globl  _start
_start:
        mov     $0x40, %ax
        mov     %ax, %es
        mov     %es:0x6C, %eax
        mov     $line, %di
        mov     $8, %cx
1:      rol     $4, %eax
        mov     %al, %bl
        and     $0x0F, %bx
        mov     digits(%bx), %dl
        mov     %dl, (%di)
        inc     %di
        loop    1b
        mov     $0x3D01, %ax
        mov     $name, %dx
        int     $0x21
        jnc     2f
        mov     $0x3C00, %ax
        xor     %cx, %cx
        int     $0x21
        jc      3f
2:      mov     %ax, %bx
        mov     $0x4202, %ax
        xor     %cx, %cx
        xor     %dx, %dx
        int     $0x21
        mov     $0x40, %ah
        mov     $10, %cx
        mov     $line, %dx
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21
3:      mov     $0x4C00, %ax
        int     $0x21

digits: .ascii  "0123456789ABCDEF"
name:   .asciz  "TICKS.TXT"
line:   .ascii  "00000000\r\n"

        .section .note.GNU-stack, "", @progbits
