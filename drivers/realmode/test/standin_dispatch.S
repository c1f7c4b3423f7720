// Test fixture: the dispatcher of the stand-in image. It runs the stand-in's commands and then
// leaves every register that the entry stub has to restore (and the upper halves of the
// 32-bit registers) changed, so a test sees whether the stub really restores them.

        .code16
        .text
        .globl  realmode_dispatch
realmode_dispatch:
        pushl   8(%esp)                 // request segment
        pushl   8(%esp)                 // request offset
        calll   standin_command
        addl    $8, %esp
        movl    $0xDEADBEEF, %esi
        movl    $0xFEEDF00D, %edi
        movl    $0x0BADC0DE, %ebp
        movl    $0x12345678, %ebx
        movw    $0x1111, %cx
        movw    %cx, %es
        movw    %cx, %fs
        movw    %cx, %gs
        retl

        .section .note.GNU-stack, "", @progbits
