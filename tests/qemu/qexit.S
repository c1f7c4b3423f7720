// QEXIT.COM: ends the emulator through its debug-exit port, so that a batch file can pass a
// status out: "QEXIT 1" writes 1 to port F4h, and qemu exits with status 1 * 2 + 1 = 3.
        .code16
        .section .text
        .globl  _start
_start:
        mov     0x82, %al               // the tail's first character after its blank
        sub     $'0', %al
        out     %al, $0xF4
        mov     $0x4C00, %ax            // without the exit device, end as a program does
        int     $0x21

        .section .note.GNU-stack, "", @progbits
