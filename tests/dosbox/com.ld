/* A .COM program: one segment, loaded at offset 100h after the program segment prefix. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
    .com 0x100 : AT(0) { *(.text .text.*) *(.data .data.*) *(.bss .bss.*) }
    ASSERT(. <= 0xFF00, "a .COM program must fit its segment")
    /DISCARD/ : { *(.note .note.*) *(.comment) }
}
