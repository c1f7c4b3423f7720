/* Layout of a display driver image: code from image offset 0 with origin 0 (CS = load segment),
   then, from the next paragraph, the data with its own origin 0 (DS = SS = ES = data paragraph).
   The data section holds the initialised data, the zero-filled areas and the private stack as
   real bytes in the file, so the image needs no memory beyond itself. Any input section this
   script does not place is an error (--orphan-handling=error), which keeps static constructors
   and other hosted-only sections out of the image. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(image_entry)

DRIVER_STACK_BYTES = 2048;

SECTIONS
{
    .text 0 : AT(0)
    {
        KEEP(*(.text.entry))
        *(.text .text.*)
    }

    .data 0 : AT(ALIGN(LOADADDR(.text) + SIZEOF(.text), 16))
    {
        *(.data.entry)
        *(.rodata .rodata.*)
        *(.data .data.*)
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(16);
        driver_stack_bottom = .;
        . = . + DRIVER_STACK_BYTES;
        driver_stack_top = .;
    }

    driver_data_paragraph = LOADADDR(.data) / 16;

    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "driver images must not have static constructors")

    /* The linker's tables for position-independent and dynamic code; a static real-mode image
       has none, and these keep it that way. */
    .got : { *(.got .got.plt .igot.plt .iplt .plt) }
    ASSERT(SIZEOF(.got) == 0, "driver images must not need a global offset table")
    .rel.dyn : { *(.rel.*) }
    ASSERT(SIZEOF(.rel.dyn) == 0, "driver images must not need run-time relocations")

    /DISCARD/ :
    {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.group)
    }
}
