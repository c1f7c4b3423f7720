// The real-mode start of a DOS program whose body is flat 32-bit code, and the switch between
// the two modes that every DOS and BIOS call goes through.
//
// The whole program is one image linked at offset 0 of its load segment: this stub first (it
// must stay inside the first 64 KB, where real-mode code can reach it), then the 32-bit code
// and data. The 32-bit segments are based at the load segment's linear address, so an image
// offset is the same number in both modes, and a linear address L below 1 MB is reached from
// protected mode at the offset L - image_base (the 4 GB limit lets the sum wrap).
//
// Start-up: a 386 or later, not in virtual 8086 mode, the memory block cut to the image, enough
// memory left for the heap, the INT 23h and INT 24h recorders installed, then protected mode.
//
// A call from protected mode (realmode_int) copies a register block in the layout of the
// DPMI real-mode call structure into the stub, drops to real mode, loads the registers, calls
// the interrupt's real-mode vector as INT would, stores the registers and flags back and
// returns to protected mode. Hardware interrupts that arrive in protected mode are passed to
// their real-mode handlers the same way, so the clock and the keyboard keep running.
//
// The switch is not re-entrant: interrupts stay off from the copy into the block to the copy
// out of it, and the INT 23h and INT 24h handlers are real-mode code that only record.

        .set    CODE32, 0x08            // 32-bit code, base image_base, limit 4 GB
        .set    DATA32, 0x10            // 32-bit data, the same base and limit
        .set    CODE16, 0x18            // 16-bit code for the way down, limit 64 KB
        .set    DATA16, 0x20            // 16-bit data: limits real mode can keep, 64 KB
        .set    IDT_VECTORS, 0x78       // exceptions, the master PIC's 08h-0Fh, the slave's 70h-77h
        .set    RM_STACK_BYTES, 4096
        .set    REGS_BYTES, 0x32        // the register block
        .set    REGS_FLAGS, 0x20        // its flags word

// ---------------------------------------------------------------------------------------------
// Real mode: start-up checks.

        .code16
        .section .stub.text, "ax", @progbits
        .globl  stub_start
stub_start:
        mov     %cs, %ax
        mov     %ax, %ds
        mov     %es, psp_segment
        mov     %ax, stub_segment
        cld

        // An 8086 or 80186 keeps flag bits 12-15 set; an 80286 in real mode keeps 12-14 clear.
        pushf
        pop     %bx
        mov     %bx, %ax
        and     $0x0FFF, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        cmp     $0xF000, %ax
        je      no_386
        mov     %bx, %ax
        or      $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        push    %bx
        popf
        test    $0x7000, %ax
        jz      no_386

        // A memory manager runs DOS in virtual 8086 mode, where CR0 cannot be written.
        smsw    %ax
        test    $1, %al
        jnz     in_v86

        // Keep the image, its zero-filled data and stacks; give the rest back for the heap.
        mov     %cs, %bx
        sub     psp_segment, %bx
        add     $image_paragraphs, %bx
        mov     psp_segment, %es
        mov     $0x4A, %ah
        int     $0x21
        jc      no_memory
        mov     $0xFFFF, %bx            // fails, with the largest free block in BX
        mov     $0x48, %ah
        int     $0x21
        cmp     $heap_min_paragraphs, %bx
        jb      no_memory

        // The segment bases: the load segment's linear address, below 1 MB.
        xor     %eax, %eax
        mov     %cs, %ax
        shl     $4, %eax
        mov     %eax, image_base
        mov     %eax, %edx
        shr     $16, %edx
        mov     $gdt + 8, %di
        mov     $4, %cx
1:      mov     %ax, 2(%di)
        mov     %dl, 4(%di)
        add     $8, %di
        loop    1b
        mov     image_base, %eax
        add     $gdt, %eax
        mov     %eax, gdtr + 2
        mov     image_base, %eax
        add     $idt, %eax
        mov     %eax, pm_idtr + 2
        sidtl   rm_idtr

        // Interrupt gates for the exceptions and the two PICs' vectors.
        mov     $idt, %di
        mov     $idt_handlers, %si
        mov     $IDT_VECTORS, %cx
1:      mov     (%si), %eax
        mov     %ax, (%di)
        movw    $CODE32, 2(%di)
        movw    $0x8E00, 4(%di)         // present, ring 0, 32-bit interrupt gate
        shr     $16, %eax
        mov     %ax, 6(%di)
        add     $4, %si
        add     $8, %di
        loop    1b

        // DOS puts the parent's vectors back when the program ends.
        mov     $0x2523, %ax
        mov     $ctrl_break_handler, %dx
        int     $0x21
        mov     $0x2524, %ax
        mov     $critical_error_handler, %dx
        int     $0x21

        cli
        lgdtl   gdtr
        lidtl   pm_idtr
        mov     %cr0, %eax
        or      $1, %al
        mov     %eax, %cr0
        ljmpl   $CODE32, $pm_start

no_386:
        mov     $msg_no_386, %si
        mov     $2, %al
        jmp     refuse
in_v86:
        mov     $msg_v86, %si
        mov     $3, %al
        jmp     refuse
no_memory:
        mov     %cs, %bx
        mov     %bx, %ds
        mov     $msg_no_memory, %si
        mov     $4, %al
// Writes the counted message at DS:SI to standard error and ends with status AL.
refuse:
        push    %ax
        mov     (%si), %cx
        lea     2(%si), %dx
        mov     $2, %bx
        mov     $0x40, %ah
        int     $0x21
        pop     %ax
        mov     $0x4C, %ah
        int     $0x21

        .macro  message name, text
\name:  .word   9f - 8f
8:      .ascii  "\text"
9:
        .endm
        message msg_no_386, "This program needs an 80386 processor or a later one.\r\n"
        message msg_v86, "This program cannot run in virtual 8086 mode. Start it without EMM386 or any other memory manager that switches the processor to that mode.\r\n"
        message msg_no_memory, "Not enough memory to run this program.\r\n"

// ---------------------------------------------------------------------------------------------
// Real mode: the recorders that DOS calls. They never enter protected mode.

// INT 24h: keep AX (drive and device bit) and DI (error code), and fail the DOS call.
critical_error_handler:
        mov     %ax, %cs:dos_events + 2
        mov     %di, %cs:dos_events + 4
        incb    %cs:dos_events + 0
        mov     $3, %al
        iret

// INT 23h: note the break and let DOS go on with the interrupted call.
ctrl_break_handler:
        incb    %cs:dos_events + 1
        iret

// ---------------------------------------------------------------------------------------------
// The way down and back up. Entered from protected mode with interrupts off, rm_target holding
// the real-mode vector and the register block filled; returns with the block filled in.

        .code32
        .section .stub.text
call_real_mode:
        mov     %esp, pm_esp
        ljmp    $CODE16, $1f
        .code16
1:      mov     $DATA16, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %fs
        mov     %ax, %gs
        mov     %ax, %ss
        mov     $regs_block, %esp
        mov     %cr0, %eax
        and     $0xFE, %al
        mov     %eax, %cr0
        pushw   %cs:stub_segment
        pushw   $1f
        lretw
1:      mov     %cs, %ax
        mov     %ax, %ss
        mov     %ax, %ds
        lidtl   rm_idtr
        popal                           // SP at the block: EDI to EAX
        add     $2, %sp                 // the flags go to the handler's IRET below
        pop     %es
        pop     %ds
        pop     %fs
        pop     %gs
        mov     $regs_block, %sp
        pushw   %cs:regs_block + REGS_FLAGS
        lcallw  *%cs:rm_target
        // Some DOS versions return from EXEC with SS:SP undefined.
        mov     %ax, %cs:rm_saved_ax
        mov     %cs, %ax
        mov     %ax, %ss
        mov     $regs_block, %sp
        mov     %cs:rm_saved_ax, %ax
        pushf
        cli
        mov     $regs_block + REGS_FLAGS + 10, %sp
        push    %gs
        push    %fs
        push    %ds
        push    %es
        pushw   %cs:regs_block - 2
        pushal
        mov     %cs, %ax
        mov     %ax, %ds
        // A program started meanwhile may have switched modes with tables of its own.
        lgdtl   gdtr
        lidtl   pm_idtr
        mov     %cr0, %eax
        or      $1, %al
        mov     %eax, %cr0
        ljmpl   $CODE32, $1f
        .code32
1:      mov     $DATA32, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %fs
        mov     %ax, %gs
        mov     %ax, %ss
        mov     pm_esp, %esp
        ret

// ---------------------------------------------------------------------------------------------
// Protected mode.

        .section .text.stub, "ax", @progbits
pm_start:
        mov     $DATA32, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %fs
        mov     %ax, %gs
        mov     %ax, %ss
        cld
        mov     $__bss_start, %edi
        mov     $__bss_end, %ecx
        sub     %edi, %ecx
        xor     %eax, %eax
        rep stosb
        mov     $pm_stack_top, %esp
        sti
        call    dos_start
1:      hlt
        jmp     1b

// void realmode_int(uint32_t vector, RealModeRegs* regs): the interrupt's real-mode handler
// called with the registers of *regs, which receives the registers and flags it returns.
        .globl  realmode_int
realmode_int:
        pushfl
        cli
        pushal
        cld
        movzbl  40(%esp), %eax
        call    set_target
        mov     44(%esp), %esi
        mov     $regs_block, %edi
        mov     $REGS_BYTES, %ecx
        rep movsb
        call    call_real_mode
        cld
        mov     $regs_block, %esi
        mov     44(%esp), %edi
        mov     $REGS_BYTES, %ecx
        rep movsb
        popal
        popfl
        ret

// rm_target = the real-mode vector of interrupt EAX; EBX is lost.
set_target:
        lea     0(,%eax,4), %ebx
        sub     image_base, %ebx
        mov     (%ebx), %ebx
        mov     %ebx, rm_target
        ret

// A hardware interrupt, its vector on the stack: its real-mode handler runs with interrupts
// off, as INT would call it, and sends the end of interrupt itself.
irq_common:
        pushal
        cld
        mov     32(%esp), %eax
        call    set_target
        movw    $0x0002, regs_block + REGS_FLAGS
        call    call_real_mode
        popal
        add     $4, %esp
        iret

// An exception, with its error code (0 where the processor pushes none) and vector on the
// stack: reported by dos_processor_exception, which ends the program.
exception_common:
        cli
        cld
        pop     %eax
        pop     %edx
        pop     %ecx
        mov     $DATA32, %bx
        mov     %bx, %ds
        mov     %bx, %es
        mov     %bx, %ss
        mov     $pm_stack_top, %esp
        push    %ecx
        push    %edx
        push    %eax
        call    dos_processor_exception
1:      hlt
        jmp     1b

// The gates' entry points. Vectors 08h-0Fh are both exceptions and the master PIC's IRQ 0-7:
// the PIC's in-service register tells them apart (a spurious IRQ 7 sets no bit and is dropped).
        .macro  exception vector, error_code
vector_\vector:
        .if     \error_code == 0
        pushl   $0
        .endif
        pushl   $\vector
        jmp     exception_common
        .endm

        .macro  master_irq vector, error_code
vector_\vector:
        push    %eax
        mov     $0x0B, %al              // OCW3: read the in-service register
        out     %al, $0x20
        in      $0x20, %al
        mov     %al, %ah
        mov     $0x0A, %al              // and the request register again, as the BIOS expects
        out     %al, $0x20
        test    $1 << (\vector - 8), %ah
        pop     %eax
        jz      1f
        pushl   $\vector
        jmp     irq_common
1:
        .if     \vector == 0x0F
        iret
        .else
        .if     \error_code == 0
        pushl   $0
        .endif
        pushl   $\vector
        jmp     exception_common
        .endif
        .endm

        .macro  slave_irq vector
vector_\vector:
        pushl   $\vector
        jmp     irq_common
        .endm

        .altmacro
        .macro  vector_entry n
        .long   vector_\n
        .endm

        .set    v, 0
        .rept   8
        exception %v, 0
        .set    v, v + 1
        .endr
        master_irq 8, 1
        master_irq 9, 0
        master_irq 10, 1
        master_irq 11, 1
        master_irq 12, 1
        master_irq 13, 1
        master_irq 14, 1
        master_irq 15, 0
        exception 16, 0
        exception 17, 1
        .set    v, 18
        .rept   0x70 - 18
        exception %v, 0
        .set    v, v + 1
        .endr
        .rept   8
        slave_irq %v
        .set    v, v + 1
        .endr

// ---------------------------------------------------------------------------------------------
// The stub's data, inside the first 64 KB.

        .section .stub.data, "aw", @progbits
        .balign 4
idt_handlers:
        .set    v, 0
        .rept   IDT_VECTORS
        vector_entry %v
        .set    v, v + 1
        .endr
        .noaltmacro

        .balign 8
gdt:    .quad   0
        .word   0xFFFF, 0               // CODE32
        .byte   0, 0x9A, 0xCF, 0
        .word   0xFFFF, 0               // DATA32
        .byte   0, 0x92, 0xCF, 0
        .word   0xFFFF, 0               // CODE16
        .byte   0, 0x9A, 0x00, 0
        .word   0xFFFF, 0               // DATA16
        .byte   0, 0x92, 0x00, 0
gdt_end:
        .balign 8
idt:    .fill   IDT_VECTORS * 8, 1, 0

        .balign 4
        .word   0
gdtr:   .word   gdt_end - gdt - 1
        .long   0
        .word   0
pm_idtr:
        .word   IDT_VECTORS * 8 - 1
        .long   0
        .word   0
rm_idtr:
        .word   0
        .long   0

        .globl  image_base, dos_events
image_base:
        .long   0
pm_esp: .long   0
rm_target:
        .long   0
psp_segment:
        .word   0
stub_segment:
        .word   0
rm_saved_ax:
        .word   0
// What the real-mode recorders saw: critical errors, breaks, and the last critical error's AX
// and DI. The 32-bit side reads and clears it.
        .balign 2
dos_events:
        .byte   0, 0
        .word   0, 0

// The real-mode stack, with the register block as its top.
        .balign 16
        .fill   RM_STACK_BYTES, 1, 0
        .globl  regs_block, stub_stack_top
stub_stack_top:
regs_block:
        .fill   REGS_BYTES, 1, 0

        .section .note.GNU-stack, "", @progbits
