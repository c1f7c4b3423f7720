// The protected-mode start of a program: the static constructors, the body, the exit; and the
// report of a processor exception, which ends the program.
#include "platform/dos/program.h"
#include "platform/dos/realmode.h"

#include <cstdint>

using Constructor = void (*)();
extern "C" const Constructor __init_array_start[], __init_array_end[];

namespace dos {

RealModeRegs int21(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, const void* data) {
    RealModeRegs r{};
    r.eax = ax;
    r.ebx = bx;
    r.ecx = cx;
    r.edx = dx;
    if (data) {
        r.ds = segment_of(data);
        r.edx = offset_of(data);
    }
    r.flags = flags_interrupts_on;
    realmode_int(0x21, &r);
    return r;
}

void terminate(int status) {
    int21(static_cast<uint16_t>(0x4C00 | (status & 0xFF)));
    for (;;) {
    }
}

} // namespace dos

namespace {

// Writes `value` as `digits` hexadecimal digits at `out`.
char* put_hex(char* out, uint32_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i)
        *out++ = "0123456789ABCDEF"[(value >> (i * 4)) & 0x0F];
    return out;
}

char* put_text(char* out, const char* text) {
    while (*text)
        *out++ = *text++;
    return out;
}

} // namespace

extern "C" [[noreturn]] void dos_start() {
    for (const Constructor* c = __init_array_start; c != __init_array_end; ++c)
        (*c)();
    dos::terminate(dos::program_main());
}

// A fault in the program: its vector, error code and address go to standard error, and the
// program ends with status 255.
extern "C" [[noreturn]] void dos_processor_exception(uint32_t vector, uint32_t error_code,
                                                     uint32_t eip) {
    char text[80];
    char* p = put_text(text, "\r\nProcessor exception ");
    p = put_hex(p, vector, 2);
    p = put_text(p, "h, error code ");
    p = put_hex(p, error_code, 4);
    p = put_text(p, "h, at ");
    p = put_hex(p, eip, 8);
    p = put_text(p, "h.\r\n");
    dos::int21(0x4000, 2, static_cast<uint16_t>(p - text), 0, text);
    dos::terminate(255);
}
