// DONE.COM: a program for the closing block of a test script. It writes its command tail to
// C:\DONE.TXT and ends with status 7.
        .code16
        .section .text
        .globl  _start
_start:
        mov     $0x3C00, %ax
        xor     %cx, %cx
        mov     $name, %dx
        int     $0x21
        jc      1f
        mov     %ax, %bx
        xor     %cx, %cx
        mov     0x80, %cl               // the tail's length, then the tail at 81h
        mov     $0x81, %dx
        mov     $0x40, %ah
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21
1:      mov     $0x4C07, %ax
        int     $0x21
name:   .asciz  "C:\\DONE.TXT"

        .section .note.GNU-stack, "", @progbits
