// The real-mode binding of the driver core's machine seam: port I/O with `in`/`out`, the video
// window through GS (which the entry stub points at A000h), far memory through FS loaded with
// each access's segment, and the BIOS, DOS and Adapter Interface calls as software interrupts
// and far calls. Included by drivers/common/adapter.h when OMBREL_DRIVER_REALMODE is defined;
// every function is inline so that a byte access costs only its few instructions.
//
// The compiled core assumes SS = DS = ES (it is 32-bit-operand code in one 64 KB segment), so
// everything here that calls outside the driver restores DS and ES, and BP, which the BIOS
// may change.
#pragma once

#if !defined(OMBREL_DRIVER_REALMODE)
#error "adapter_realmode.h is the real-mode binding; include drivers/common/adapter.h instead"
#endif

#include <cstdint> // fixed-width integer types

namespace adapter {

namespace realmode {

inline void out8(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "d"(port));
}

// One word write puts the low byte at `port` and the high byte at `port` + 1, the usual way to
// load an index register and its data register with one instruction.
inline void out16(std::uint16_t port, std::uint16_t value) {
    asm volatile("outw %w0, %w1" : : "a"(value), "d"(port));
}

inline std::uint8_t in8(std::uint16_t port) {
    std::uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "d"(port));
    return value;
}

// The far address of the entry the next ai_call jumps through; it lives in the driver's data
// so that the indirect far call can address it with DS while the stack is in use.
inline FarPtr ai_target asm("realmode_ai_target");

} // namespace realmode

inline void seq_write(std::uint8_t index, std::uint8_t value) {
    realmode::out16(0x3C4, static_cast<std::uint16_t>(index | (value << 8)));
}

inline std::uint8_t seq_read(std::uint8_t index) {
    realmode::out8(0x3C4, index);
    return realmode::in8(0x3C5);
}

inline void gc_write(std::uint8_t index, std::uint8_t value) {
    realmode::out16(0x3CE, static_cast<std::uint16_t>(index | (value << 8)));
}

inline std::uint8_t gc_read(std::uint8_t index) {
    realmode::out8(0x3CE, index);
    return realmode::in8(0x3CF);
}

// The offset is zero-extended into a 32-bit address register; it never exceeds FFFFh, so the
// access stays inside the window's segment.
inline std::uint8_t vmem_read(std::uint16_t offset) {
    std::uint8_t value;
    asm volatile("movb %%gs:(%k1), %b0" : "=q"(value) : "r"(std::uint32_t{offset}) : "memory");
    return value;
}

inline void vmem_write(std::uint16_t offset, std::uint8_t value) {
    asm volatile("movb %b0, %%gs:(%k1)" : : "q"(value), "r"(std::uint32_t{offset}) : "memory");
}

// A string move from one run to another, DS = ES = the window: DS:SI reads through the read
// bank, ES:DI writes through the write bank.
inline void vmem_copy_run(std::uint16_t source, std::uint16_t dest, std::uint16_t count) {
    std::uint16_t window;
    asm volatile("movw %%gs, %w3\n\t"
                 "pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "movw %w3, %%ds\n\t"
                 "movw %w3, %%es\n\t"
                 "rep movsb\n\t"
                 "popw %%es\n\t"
                 "popw %%ds"
                 : "+S"(source), "+D"(dest), "+c"(count), "=&r"(window)
                 :
                 : "memory");
}

// A string move onto itself: with SI = DI, `rep movsb` reads each byte (loading the latches)
// and writes it straight back, one instruction for the whole run.
inline void vmem_rewrite_run(std::uint16_t offset, std::uint16_t count) {
    vmem_copy_run(offset, offset, count);
}

// The glyph rows, unrolled by the assembler: AL holds the bit-mask index and DX the graphics
// port for all rows, so a row is its four instructions: the row's byte into AH, the OUT, the
// read that loads the latches (into AH, which the next row reloads), the write. The 16-bit
// addressing wraps inside the window as the offsets do. The row pointer is an offset in the
// driver's data segment, DS.
template <std::uint16_t kRows, std::uint16_t kPitch>
inline void vmem_paint_cell(std::uint16_t offset, const std::uint8_t* rows, std::uint8_t fg,
                            std::uint8_t bg) {
    asm volatile("movw $0xFF08, %%ax\n\t"
                 "outw %%ax, %%dx\n\t"
                 "movb %%ch, %%gs:(%c[count]-1)*%c[pitch](%%di)\n\t"
                 ".set .Lglyph_row, 0\n\t"
                 ".rept %c[count]\n\t"
                 "movb .Lglyph_row(%%si), %%ah\n\t"
                 "outw %%ax, %%dx\n\t"
                 "movb %%gs:(%c[count]-1)*%c[pitch](%%di), %%ah\n\t"
                 "movb %%cl, %%gs:.Lglyph_row*%c[pitch](%%di)\n\t"
                 ".set .Lglyph_row, .Lglyph_row + 1\n\t"
                 ".endr"
                 :
                 : "S"(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(rows))),
                   "D"(offset), "c"(static_cast<std::uint16_t>(fg | bg << 8)),
                   "d"(std::uint16_t{0x3CE}), [count] "i"(kRows), [pitch] "i"(kPitch)
                 : "ax", "memory");
}

template <std::uint16_t kRows, std::uint16_t kPitch>
inline void vmem_paint_rows(std::uint16_t offset, const std::uint8_t* rows, std::uint8_t fg) {
    asm volatile("movb $0x08, %%al\n\t"
                 ".set .Lglyph_row, 0\n\t"
                 ".rept %c[count]\n\t"
                 "movb .Lglyph_row(%%si), %%ah\n\t"
                 "outw %%ax, %%dx\n\t"
                 "movb %%gs:.Lglyph_row*%c[pitch](%%di), %%ah\n\t"
                 "movb %%cl, %%gs:.Lglyph_row*%c[pitch](%%di)\n\t"
                 ".set .Lglyph_row, .Lglyph_row + 1\n\t"
                 ".endr"
                 :
                 : "S"(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(rows))),
                   "D"(offset), "c"(fg),
                   "d"(std::uint16_t{0x3CE}), [count] "i"(kRows), [pitch] "i"(kPitch)
                 : "ax", "memory");
}

namespace realmode {

// INT 10h with AX, BX, CX, DX as given. The BIOS may change BP, SI, DI, DS and ES; they are
// saved around the call or declared changed.
inline void int10(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx) {
    asm volatile("pushw %%bp\n\t"
                 "pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "int $0x10\n\t"
                 "popw %%es\n\t"
                 "popw %%ds\n\t"
                 "popw %%bp"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "si", "di", "memory", "cc");
}

} // namespace realmode

inline void bios_set_mode(std::uint8_t mode) {
    realmode::int10(mode, 0, 0, 0);
}

inline void bios_set_extended_mode(std::uint8_t mode) {
    realmode::int10(0x6F05, mode, 0, 0);
}

inline void bios_set_palette_register(std::uint8_t index, std::uint8_t value) {
    realmode::int10(0x1000, static_cast<std::uint16_t>(index | (value << 8)), 0, 0);
}

inline void bios_set_dac_register(std::uint16_t index, std::uint8_t red, std::uint8_t green,
                                  std::uint8_t blue) {
    realmode::int10(0x1010, index, static_cast<std::uint16_t>(blue | (green << 8)),
                    static_cast<std::uint16_t>(red << 8));
}

// Far memory goes through FS, loaded with the segment of each access. A word at offset FFFFh
// is read as two bytes, because its high byte wraps to offset 0 of the same segment (a single
// word access there would fault on the processor).
inline std::uint8_t far_read8(std::uint16_t segment, std::uint16_t offset) {
    std::uint8_t value;
    asm volatile("movw %w1, %%fs\n\t"
                 "movb %%fs:(%k2), %b0"
                 : "=q"(value)
                 : "r"(segment), "r"(std::uint32_t{offset})
                 : "memory");
    return value;
}

inline void far_write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    asm volatile("movw %w0, %%fs\n\t"
                 "movb %b1, %%fs:(%k2)"
                 :
                 : "r"(segment), "q"(value), "r"(std::uint32_t{offset})
                 : "memory");
}

inline std::uint16_t far_read16(std::uint16_t segment, std::uint16_t offset) {
    if (offset == 0xFFFF) {
        return static_cast<std::uint16_t>(far_read8(segment, 0xFFFF) | far_read8(segment, 0) << 8);
    }
    std::uint16_t value;
    asm volatile("movw %w1, %%fs\n\t"
                 "movw %%fs:(%k2), %w0"
                 : "=r"(value)
                 : "r"(segment), "r"(std::uint32_t{offset})
                 : "memory");
    return value;
}

inline void far_write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    if (offset == 0xFFFF) {
        far_write8(segment, 0xFFFF, static_cast<std::uint8_t>(value));
        far_write8(segment, 0, static_cast<std::uint8_t>(value >> 8));
        return;
    }
    asm volatile("movw %w0, %%fs\n\t"
                 "movw %w1, %%fs:(%k2)"
                 :
                 : "r"(segment), "r"(value), "r"(std::uint32_t{offset})
                 : "memory");
}

inline FarPtr dos_get_vector(std::uint8_t vector) {
    std::uint16_t ax = static_cast<std::uint16_t>(0x3500 | vector);
    std::uint16_t bx;
    std::uint16_t es;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%es, %w2\n\t"
                 "popw %%es"
                 : "+a"(ax), "=b"(bx), "=r"(es)
                 :
                 : "memory", "cc");
    return FarPtr{bx, es};
}

inline bool ai_query_entry_table(FarPtr* table) {
    std::uint16_t ax = 0x0105;
    std::uint16_t cx;
    std::uint16_t dx;
    bool carry;
    // The carry flag is the result itself (a flag output); the pops after the call keep it.
    asm volatile("pushw %%bp\n\t"
                 "pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "int $0x7F\n\t"
                 "popw %%es\n\t"
                 "popw %%ds\n\t"
                 "popw %%bp"
                 : "+a"(ax), "=c"(cx), "=d"(dx), "=@ccc"(carry)
                 :
                 : "bx", "si", "di", "memory");
    if (carry) {
        return false;
    }
    *table = FarPtr{dx, cx};
    return true;
}

// The interface functions are far procedures that remove their one far-pointer argument. They
// run on the stack the host program called the driver with (entry_caller_stack, saved by the
// entry stub), not on the driver's small private one: the driver's registers go on its own
// stack, whose pointer waits in entry_driver_stack, the call goes out on the caller's with the
// driver's data segment pushed under the argument so that the way back can be found whatever the
// interface leaves in DS. All 32-bit registers and the segment registers are kept around the call,
// since nothing is known about what the interface preserves.
inline void ai_call(FarPtr function, FarPtr block) {
    realmode::ai_target = function;
    asm volatile("pushal\n\t"
                 "pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "pushw %%fs\n\t"
                 "pushw %%gs\n\t"
                 "movl %%esp, entry_driver_stack\n\t"
                 "movw %%ss, entry_driver_stack+4\n\t"
                 "lss entry_caller_stack, %%esp\n\t"
                 "pushw %%ds\n\t"
                 "pushw %w0\n\t"
                 "pushw %w1\n\t"
                 "lcallw *realmode_ai_target\n\t"
                 "popw %%ds\n\t"
                 "lss entry_driver_stack, %%esp\n\t"
                 "popw %%gs\n\t"
                 "popw %%fs\n\t"
                 "popw %%es\n\t"
                 "popw %%ds\n\t"
                 "popal"
                 :
                 : "r"(block.segment), "r"(block.offset)
                 : "memory", "cc");
}

inline FarPtr own_far(const void* object) {
    std::uint16_t ds;
    asm("movw %%ds, %w0" : "=r"(ds));
    return FarPtr{static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(object)), ds};
}

} // namespace adapter
