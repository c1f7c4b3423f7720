// EAT.COM: keeps the given number of paragraphs of DOS memory (its command tail, in decimal;
// at least 40h, its PSP and code included) resident, so that the programs started after it
// find that much less free. Its environment block stays with it.
        .code16
        .section .text
        .globl  _start
_start:
        mov     $0x81, %si
        xor     %dx, %dx
1:      lodsb
        cmp     $' ', %al
        je      1b
        cmp     $'0', %al
        jb      2f
        cmp     $'9', %al
        ja      2f
        sub     $'0', %al
        xor     %ah, %ah
        imul    $10, %dx, %dx
        add     %ax, %dx
        jmp     1b
2:      cmp     $0x40, %dx
        jae     3f
        mov     $0x40, %dx
3:      mov     $0x3100, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
