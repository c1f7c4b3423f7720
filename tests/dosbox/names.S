// NAMES.COM: tries paths with DOS's own calls, for the test of DOS's file-name rules.
//
// It reads NAMES.LST from the current directory: lines of an operation letter, a blank and a
// path, with DOS line ends. M makes the folder (39h); F creates the file (3Ch), writes one
// byte to it and closes it; L opens it for reading (3D00h) and closes it. For each line it
// writes a line to NAMES.OUT: "ok", or "e" and the DOS error code in two hex digits.
        .code16
        .section .text
        .globl  _start
_start:
        mov     $0x3D00, %ax
        mov     $list_name, %dx
        int     $0x21
        jc      done
        mov     %ax, %bx
        mov     $0x3F, %ah
        mov     $0xF000, %cx            // the room below the stack
        sub     $list, %cx
        mov     $list, %dx
        int     $0x21
        jc      done
        mov     %ax, %di
        add     $list, %di
        movb    $0, (%di)               // the list ends with a NUL
        mov     $0x3E, %ah
        int     $0x21
        mov     $0x3C00, %ax
        xor     %cx, %cx
        mov     $out_name, %dx
        int     $0x21
        jc      done
        mov     %ax, out_handle
        mov     $list, %si

next_line:
        cmpb    $0, (%si)
        je      done
        mov     (%si), %al
        mov     %al, op
        add     $2, %si
        mov     %si, %dx                // the path, up to its CR
1:      lodsb
        cmp     $13, %al
        je      2f
        cmp     $0, %al
        jne     1b
        dec     %si                     // the last line had no line end
        jmp     3f
2:      movb    $0, -1(%si)
        cmpb    $10, (%si)
        jne     3f
        inc     %si
3:      push    %si
        mov     op, %al
        cmp     $'M', %al
        je      make_folder
        cmp     $'F', %al
        je      create_file
        mov     $0x3D00, %ax
        int     $0x21
        jc      result
        mov     %ax, %bx
        mov     $0x3E, %ah
        int     $0x21
        clc
        jmp     result
make_folder:
        mov     $0x39, %ah
        int     $0x21
        jmp     result
create_file:
        mov     $0x3C00, %ax
        xor     %cx, %cx
        int     $0x21
        jc      result
        mov     %ax, %bx
        mov     $0x40, %ah
        mov     $1, %cx
        mov     $one_byte, %dx
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21
        clc

// Carry clear: "ok"; set: "e" and AL in hex.
result:
        mov     $0x6B6F, %dx                // "ok"
        jnc     1f
        mov     %al, %ah
        shr     $4, %al
        call    hex_digit
        mov     %al, %dh
        mov     %ah, %al
        and     $0x0F, %al
        call    hex_digit
        mov     $'e', %dl
        mov     %dh, line + 1
        mov     %al, %dh
        mov     %dl, line
        mov     %dh, line + 2
        mov     $5, %cx
        jmp     2f
1:      mov     %dx, line
        movw    $0x0A0D, line + 2
        mov     $4, %cx
        jmp     3f
2:      movw    $0x0A0D, line + 3
3:      mov     out_handle, %bx
        mov     $0x40, %ah
        mov     $line, %dx
        int     $0x21
        pop     %si
        jmp     next_line

hex_digit:
        add     $'0', %al
        cmp     $'9', %al
        jbe     1f
        add     $'A' - '9' - 1, %al
1:      ret

done:   mov     out_handle, %bx
        test    %bx, %bx
        jz      1f
        mov     $0x3E, %ah
        int     $0x21
1:        mov     $0x4C00, %ax
        int     $0x21

list_name:
        .asciz  "NAMES.LST"
out_name:
        .asciz  "NAMES.OUT"
one_byte:
        .byte   'x'
op:     .byte   0
out_handle:
        .word   0
line:   .space  6
list:
        .section .note.GNU-stack, "", @progbits
