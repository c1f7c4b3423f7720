// FREEMEM.COM: the free DOS memory a program finds at its start once it has cut its block to
// a given size, for the tests that give the hosted installer the memory INSTALL.EXE has.
//
// The command tail is the program's size in paragraphs, in decimal (its PSP included). Run
// from the same folder as the program, under a name of the same length, so that DOS gives
// both the same environment block, it cuts its own block to that size and writes the
// largest free block, in paragraphs, as a 16-bit word to FREE.BIN in the current directory.
        .code16
        .section .text
        .globl  _start
_start:
        call    tail_number
        mov     $0x4A, %ah              // ES is the program's own segment
        int     $0x21
        jc      fail
        mov     $0xFFFF, %bx
        mov     $0x48, %ah
        int     $0x21                   // fails, with the largest free block in BX
        mov     %bx, largest
        mov     $0x3C00, %ax
        xor     %cx, %cx
        mov     $out_name, %dx
        int     $0x21
        jc      fail
        mov     %ax, %bx
        mov     $0x40, %ah
        mov     $2, %cx
        mov     $largest, %dx
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21
        mov     $0x4C00, %ax
        int     $0x21
fail:   mov     $0x4C01, %ax
        int     $0x21

out_name:
        .asciz  "FREE.BIN"
largest:
        .word   0

#include "tail_number.inc"

        .section .note.GNU-stack, "", @progbits
