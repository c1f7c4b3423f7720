// The one seam between the driver core and the machine.
//
// Every register access, video-memory access, BIOS call and far-memory access
// of the driver core goes through the functions declared here. The core is the
// same source in two builds:
//
//  - the real-mode image (OMBREL_DRIVER_REALMODE defined), where
//    drivers/realmode/adapter_realmode.h supplies the functions as inline
//    assembly (port I/O, GS = A000h for video memory, FS = the request's
//    segment, INT 10h, INT 21h, INT 7Fh);
//  - the hosted build, where drivers/common/adapter_hosted.cpp forwards them to
//    the emulated adapter of platform/vga and to the 1 MB conventional memory
//    of the hosted machine (drivers/common/hosted_machine.h).
//
// Nothing else in the core knows which build it is in. The list below only
// grows: a function, once here, keeps its name and signature.
//
// Far addresses are always a (segment, offset) pair of 16-bit words; an offset
// that runs past FFFFh wraps inside its segment, as it does on the processor.
// Host pointers never cross this seam.
#pragma once

#include <cstdint> // fixed-width integer types

// The real-mode binding may define OMBREL_ADAPTER_API as `inline` (its header
// then holds the definitions) or leave it empty and define the functions
// out of line; the hosted binding defines them out of line.
#if !defined(OMBREL_ADAPTER_API)
#if defined(OMBREL_DRIVER_REALMODE)
#define OMBREL_ADAPTER_API inline
#else
#define OMBREL_ADAPTER_API
#endif
#endif

namespace adapter {

// A far address: segment and offset, as the processor forms it.
struct FarPtr {
    std::uint16_t offset;
    std::uint16_t segment;
};

// --- EGA/VGA registers -----------------------------------------------------

// Writes `value` to sequencer register `index` (index to port 3C4h, value to
// 3C5h). Index 2 is the map mask; index 6 and 0F6h are the Video Seven
// extension enable and bank registers.
OMBREL_ADAPTER_API void seq_write(std::uint8_t index, std::uint8_t value);

// Reads sequencer register `index` (index to port 3C4h, then a read of 3C5h).
// The drivers read only 0F6h, the Video Seven bank register.
OMBREL_ADAPTER_API std::uint8_t seq_read(std::uint8_t index);

// Writes `value` to graphics-controller register `index` (index to port 3CEh,
// value to 3CFh): 0 set/reset, 1 enable set/reset, 3 function select, 4 read
// map select, 5 mode, 8 bit mask.
OMBREL_ADAPTER_API void gc_write(std::uint8_t index, std::uint8_t value);

// Reads graphics-controller register `index` (index to 3CEh, then a read of
// 3CFh). A VGA returns the value last written; an EGA's registers are
// write-only and the value read means nothing.
OMBREL_ADAPTER_API std::uint8_t gc_read(std::uint8_t index);

// --- Video memory in the A000h window --------------------------------------

// Reads the byte at A000h:`offset`. On the adapter this loads all four plane
// latches and returns the byte the read mode selects.
OMBREL_ADAPTER_API std::uint8_t vmem_read(std::uint16_t offset);

// Writes `value` at A000h:`offset`. The adapter combines it with the latches,
// set/reset, function select and bit mask as the write mode defines, and
// stores into the planes enabled by the map mask.
OMBREL_ADAPTER_API void vmem_write(std::uint16_t offset, std::uint8_t value);

// Reads and writes back each of the `count` bytes from A000h:`offset` upwards, one after the
// other: each read loads the latches and the write that follows stores the byte just read
// through the current write mode, so every byte is read once and written once, exactly as
// vmem_read then vmem_write of the value read. Under one bit mask with set/reset on all planes
// this paints a run of bytes. The run stays inside the window: `offset` + `count` <= 10000h.
OMBREL_ADAPTER_API void vmem_rewrite_run(std::uint16_t offset, std::uint16_t count);

// Copies the `count` bytes from A000h:`source` upwards to A000h:`dest` upwards through the
// latches, one byte after the other: each read of source + i loads the latches and the write to
// dest + i that follows stores them (write mode 1), first byte first, so that a copy one byte to
// the right repeats the first byte along the run. Both runs stay inside the window.
OMBREL_ADAPTER_API void vmem_copy_run(std::uint16_t source, std::uint16_t dest,
                                      std::uint16_t count);

// Glyph rows through the bit mask, for write mode 2: for each row r from 0 to kRows - 1 in
// turn, graphics register 8 (the bit mask) takes rows[r], a read loads the latches, and `fg`
// is written at A000h:`offset` + r x kPitch (wrapping inside the window). The whole row loop is
// one primitive so that the real-mode binding keeps its registers across the rows. `rows`
// points into the driver's own data (its fonts and scratch), never into far memory.
//
// vmem_paint_cell first opens the bit mask (FFh) and writes `bg` into the cell's last row,
// A000h:`offset` + (kRows - 1) x kPitch, then reads that byte for every row, so each row takes
// `fg` in its ink pixels and `bg` in the others. vmem_paint_rows reads the byte it then writes,
// so the pixels outside the ink keep their colours.
template <std::uint16_t kRows, std::uint16_t kPitch>
void vmem_paint_cell(std::uint16_t offset, const std::uint8_t* rows, std::uint8_t fg,
                     std::uint8_t bg);
template <std::uint16_t kRows, std::uint16_t kPitch>
void vmem_paint_rows(std::uint16_t offset, const std::uint8_t* rows, std::uint8_t fg);

// --- Video BIOS (INT 10h) ---------------------------------------------------

// INT 10h, AH = 00h, AL = `mode`: sets a BIOS video mode and clears the screen.
OMBREL_ADAPTER_API void bios_set_mode(std::uint8_t mode);

// INT 10h, AX = 6F05h, BL = `mode`: the Video Seven extended-BIOS mode set
// (65h is 1024 x 768 in sixteen colours).
OMBREL_ADAPTER_API void bios_set_extended_mode(std::uint8_t mode);

// INT 10h, AX = 1000h, BL = `index`, BH = `value`: loads one attribute
// palette register with a six-bit EGA colour value.
OMBREL_ADAPTER_API void bios_set_palette_register(std::uint8_t index, std::uint8_t value);

// INT 10h, AX = 1010h, BX = `index`, DH = `red`, CH = `green`, CL = `blue`:
// loads one DAC register with six-bit components.
OMBREL_ADAPTER_API void bios_set_dac_register(std::uint16_t index, std::uint8_t red,
                                              std::uint8_t green, std::uint8_t blue);

// --- Far memory (the request block and the buffers it points to) -----------

// Reads the byte at `segment`:`offset`.
OMBREL_ADAPTER_API std::uint8_t far_read8(std::uint16_t segment, std::uint16_t offset);

// Reads the little-endian word at `segment`:`offset`.
OMBREL_ADAPTER_API std::uint16_t far_read16(std::uint16_t segment, std::uint16_t offset);

// Writes the byte `value` at `segment`:`offset`.
OMBREL_ADAPTER_API void far_write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);

// Writes the little-endian word `value` at `segment`:`offset`.
OMBREL_ADAPTER_API void far_write16(std::uint16_t segment, std::uint16_t offset,
                                    std::uint16_t value);

// --- DOS and the 8514/A Adapter Interface (drv8514) -------------------------

// INT 21h, AX = 35xxh with AL = `vector`: the interrupt vector's address
// (ES:BX). drv8514 asks for vector 7Fh; 0000:0000 means nothing is installed.
OMBREL_ADAPTER_API FarPtr dos_get_vector(std::uint8_t vector);

// INT 7Fh, AX = 0105h: asks the Adapter Interface for its entry-point table.
// Returns false when the call comes back with the carry flag set; otherwise
// stores CX:DX in `table` and returns true.
OMBREL_ADAPTER_API bool ai_query_entry_table(FarPtr* table);

// Far-calls the Adapter Interface function at `function` with the parameter
// block at `block` pushed as its one argument (segment first, then offset; the
// function removes the four bytes itself). The driver's registers survive.
OMBREL_ADAPTER_API void ai_call(FarPtr function, FarPtr block);

// The far address of an object in the driver's own data (the data segment
// and the object's offset in it), for the far pointers that the Adapter
// Interface parameter blocks carry.
OMBREL_ADAPTER_API FarPtr own_far(const void* object);

} // namespace adapter

#if defined(OMBREL_DRIVER_REALMODE)
#include "drivers/realmode/adapter_realmode.h" // the real-mode definitions
#else
namespace adapter {

// The hosted glyph-row primitives: the same steps through the accessors above.
template <std::uint16_t kRows, std::uint16_t kPitch>
void vmem_paint_cell(std::uint16_t offset, const std::uint8_t* rows, std::uint8_t fg,
                     std::uint8_t bg) {
    const auto last = static_cast<std::uint16_t>(offset + (kRows - 1) * kPitch);
    gc_write(0x08, 0xFF);
    vmem_write(last, bg);
    for (std::uint16_t r = 0; r < kRows; ++r) {
        gc_write(0x08, rows[r]);
        (void)vmem_read(last);
        vmem_write(static_cast<std::uint16_t>(offset + r * kPitch), fg);
    }
}

template <std::uint16_t kRows, std::uint16_t kPitch>
void vmem_paint_rows(std::uint16_t offset, const std::uint8_t* rows, std::uint8_t fg) {
    for (std::uint16_t r = 0; r < kRows; ++r) {
        const auto at = static_cast<std::uint16_t>(offset + r * kPitch);
        gc_write(0x08, rows[r]);
        (void)vmem_read(at);
        vmem_write(at, fg);
    }
}

} // namespace adapter
#endif
