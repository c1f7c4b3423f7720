// EAT.COM: keeps the given number of paragraphs of DOS memory (its command tail, in decimal;
// at least 40h, its PSP and code included) resident, so that the programs started after it
// find that much less free. Its environment block stays with it.
        .code16
        .section .text
        .globl  _start
_start:
        call    tail_number
        mov     %bx, %dx
        cmp     $0x40, %dx
        jae     3f
        mov     $0x40, %dx
3:      mov     $0x3100, %ax
        int     $0x21

#include "tail_number.inc"

        .section .note.GNU-stack, "", @progbits
