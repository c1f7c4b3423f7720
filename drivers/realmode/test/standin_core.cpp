// Test fixture: a tiny stand-in for the driver core, so that the image format, the entry stub
// and the emulator harness can be checked without the real drawing code. It reaches the request
// block through FS and the video window through GS as the entry stub sets them up.
#include "drivers/common/adapter.h" // the real-mode binding under test

#include <cstdint>

namespace {

std::uint16_t request_word(std::uint32_t off) {
    std::uint16_t v;
    asm volatile("movw %%fs:(%k1), %0" : "=r"(v) : "r"(off) : "memory");
    return v;
}

void set_request_word(std::uint32_t off, std::uint16_t v) {
    asm volatile("movw %0, %%fs:(%k1)" : : "r"(v), "r"(off) : "memory");
}

// A counter in the image's zero-filled data: it proves that state survives between calls.
std::uint16_t calls;

// A parameter block as the Adapter Interface functions take them: a length word, then the
// parameters (here two bytes and a status byte the interface fills in).
struct AiBlock {
    std::uint16_t length;
    std::uint8_t zero[2];
    std::uint8_t status;
};
AiBlock ai_block = {3, {0, 0}, 0};

} // namespace

extern "C" std::uint16_t standin_command(std::uint32_t req, std::uint32_t segment) {
    ++calls;
    const std::uint16_t option = request_word(req + 0x0C);
    switch (request_word(req + 0x0A)) {
    case 0: // result := option + number of calls so far
        set_request_word(req + 0x1A, static_cast<std::uint16_t>(option + calls));
        return 0;
    case 1: { // sequencer 2 := option, video byte x1 := colour, result := that byte read back
        const std::uint32_t at = request_word(req + 0x0E);
        const auto colour = static_cast<std::uint8_t>(request_word(req + 0x16));
        asm volatile("outw %w0, %w1"
                     :
                     : "a"(static_cast<std::uint16_t>((option << 8) | 2)),
                       "d"(std::uint16_t{0x3C4}));
        asm volatile("movb %0, %%gs:(%k1)" : : "q"(colour), "r"(at) : "memory");
        std::uint8_t back;
        asm volatile("movb %%gs:(%k1), %0" : "=q"(back) : "r"(at) : "memory");
        std::uint8_t status;
        asm volatile("inb %w1, %0" : "=a"(status) : "d"(std::uint16_t{0x3DA}));
        set_request_word(req + 0x1A, static_cast<std::uint16_t>(back | (status << 8)));
        return 0;
    }
    case 2: { // INT 10h with AX = option, BX = x1; result := AX afterwards
        std::uint16_t ax = option;
        std::uint16_t bx = request_word(req + 0x0E);
        asm volatile("push %%bp\n\tint $0x10\n\tpop %%bp"
                     : "+a"(ax), "+b"(bx)
                     :
                     : "cx", "dx", "si", "di", "memory", "cc");
        set_request_word(req + 0x1A, ax);
        return 0;
    }
    case 3: { // Adapter Interface function `option`; result := vector present, status byte
        const adapter::FarPtr vector = adapter::dos_get_vector(0x7F);
        adapter::FarPtr table{};
        // The adapter's far accessors load FS themselves, so from here on the request is
        // written through them rather than through the FS the entry stub set up.
        const auto seg = static_cast<std::uint16_t>(segment);
        const auto result = static_cast<std::uint16_t>(req + 0x1A);
        if (!adapter::ai_query_entry_table(&table)) {
            adapter::far_write16(seg, result, 0xFFFF);
            return 0;
        }
        const auto entry = static_cast<std::uint16_t>(table.offset + 4 * option);
        const adapter::FarPtr function{
            adapter::far_read16(table.segment, entry),
            adapter::far_read16(table.segment, static_cast<std::uint16_t>(entry + 2))};
        ai_block.status = 0;
        adapter::ai_call(function, adapter::own_far(&ai_block));
        const bool present = vector.segment != 0 || vector.offset != 0;
        adapter::far_write16(seg, result,
                             static_cast<std::uint16_t>(ai_block.status | present << 8));
        return 0;
    }
    default:
        return 1;
    }
}
