/* Layout of a DOS program built from platform/dos/stub.S and 32-bit code.

   The file is a 32-byte executable header followed by the load module. The load module is
   linked at offset 0 of its load segment: the real-mode stub first (inside the first 64 KB),
   then the 32-bit code, read-only data, data and the table of constructors. The zero-filled
   data and the protected-mode stack follow in memory only; the header asks DOS for them.
   Sections the script does not place are an error (--orphan-handling=error). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(stub_start)

HEADER_BYTES = 32;
PM_STACK_BYTES = 64K;

SECTIONS
{
    .header 0 : AT(0)
    {
        SHORT(0x5A4D)                              /* "MZ" */
        SHORT(file_bytes % 512)                    /* bytes in the last page */
        SHORT((file_bytes + 511) / 512)            /* 512-byte pages */
        SHORT(0)                                   /* relocations */
        SHORT(HEADER_BYTES / 16)                   /* header paragraphs */
        SHORT(extra_paragraphs)                    /* least memory beyond the load module */
        SHORT(extra_paragraphs)                    /* most: the stub gives the rest back anyway */
        SHORT(0)                                   /* SS, from the load segment */
        SHORT(stub_stack_top)                      /* SP */
        SHORT(0)                                   /* checksum */
        SHORT(stub_start)                          /* IP */
        SHORT(0)                                   /* CS, from the load segment */
        SHORT(0x1C)                                /* relocation table */
        SHORT(0)                                   /* overlay */
        LONG(0)
    }

    .stub 0 : AT(HEADER_BYTES)
    {
        KEEP(*(.stub.text))
        KEEP(*(.stub.data))
    }
    ASSERT(. <= 0x10000, "the real-mode stub must lie in the first 64 KB")

    .text ALIGN(16) : AT(ADDR(.text) + HEADER_BYTES)
    {
        KEEP(*(.text.stub))
        *(.text .text.*)
    }
    .rodata ALIGN(16) : AT(ADDR(.rodata) + HEADER_BYTES)
    {
        *(.rodata .rodata.*)
    }
    .init_array ALIGN(4) : AT(ADDR(.init_array) + HEADER_BYTES)
    {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }
    .data ALIGN(16) : AT(ADDR(.data) + HEADER_BYTES)
    {
        *(.data .data.*)
        LONG(0)         /* never empty, so that the file ends where the header says */
        . = ALIGN(16);
    }
    load_end = .;

    .bss ALIGN(16) (NOLOAD) :
    {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(16);
        pm_stack_bottom = .;
        . = . + PM_STACK_BYTES;
        pm_stack_top = .;
        __bss_end = .;
    }

    file_bytes = load_end + HEADER_BYTES;
    extra_paragraphs = (__bss_end - load_end + 15) / 16;
    image_paragraphs = (__bss_end + 15) / 16;

    /* A static image at a fixed origin needs none of these. */
    .got : { *(.got .got.plt .igot.plt .iplt .plt) }
    ASSERT(SIZEOF(.got) == 0, "the image must not need a global offset table")
    .rel.dyn : { *(.rel.*) }
    ASSERT(SIZEOF(.rel.dyn) == 0, "the image must not need run-time relocations")

    /DISCARD/ :
    {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.group) *(.fini_array*)
        *(.gnu.linkonce.*) *(.debug*) *(.gnu.*)
    }
}
