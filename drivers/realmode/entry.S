// The far entry point of a display driver image, at image offset 0.
//
// The caller pushes a far pointer to its request block and far-calls L:0000. The stub keeps the
// caller's BP, DS, ES, SI, DI (and FS, GS, SS:ESP, which compiled code also touches), switches
// to a stack inside the image because the compiled core assumes SS = DS = ES, and hands the
// request's far address to the dispatcher. AX comes back as the dispatcher left it. The
// caller's stack stays saved for the length of the call: code that calls out of the driver
// (the Adapter Interface) switches back to it for each such call.
//
// The byte positions up to the data segment load are fixed: the loader adds the load segment
// to the word at image offset 9, the immediate of the `mov ax, imm16` at offset 8.

        .code16
        .section .text.entry, "ax", @progbits
        .globl  image_entry
image_entry:
        push    %bp                     // 0
        mov     %sp, %bp                // 1
        push    %ds                     // 3
        push    %es                     // 4
        push    %si                     // 5
        push    %di                     // 6
        cld                             // 7
        mov     $driver_data_paragraph, %ax // 8: B8h, the relocated word at 9
        mov     %ax, %ds

        // Remember the caller's stack: the stub returns on it, and the Adapter Interface calls
        // of drv8514 go out on it (adapter_realmode.h). The request pointer is read from it
        // before the switch.
        mov     %esp, entry_caller_stack
        mov     %ss, entry_caller_stack + 4
        mov     6(%bp), %dx             // request offset
        mov     8(%bp), %cx             // request segment
        mov     %ax, %es
        mov     %ax, %ss                // loads of SS hold off interrupts for one instruction,
        mov     $driver_stack_top, %esp // so the stack switch is indivisible
        push    %fs
        push    %gs
        mov     %cx, %fs                // FS addresses the request block
        mov     $0xA000, %bx            // GS addresses the video memory window
        mov     %bx, %gs

        // The core is 32-bit-operand code: its arguments and return address are double words.
        movzwl  %cx, %ecx
        movzwl  %dx, %edx
        pushl   %ecx
        pushl   %edx
        calll   realmode_dispatch
        addl    $8, %esp

        pop     %gs
        pop     %fs
        lss     entry_caller_stack, %esp // back on the caller's stack
        pop     %di
        pop     %si
        pop     %es
        pop     %ds
        pop     %bp
        lretw

        // The caller's SS:ESP, laid out for LSS: the 32-bit offset, then the segment.
        .section .data.entry, "aw", @progbits
        .balign 4
        .globl  entry_caller_stack
entry_caller_stack:
        .long   0
        .word   0
        // The driver's own SS:ESP while a call out of the driver runs on the caller's stack.
        .balign 4
        .globl  entry_driver_stack
entry_driver_stack:
        .long   0
        .word   0

        .section .note.GNU-stack, "", @progbits
