// SWITCH.EXE: 200000 INT 21h calls (function 30h, the DOS version) from protected mode, each
// through the stub's switch to real mode and back, timed by the BIOS tick count; the ticks go
// to SWITCH.TXT. RMCALLS.COM makes the same calls from real mode.
#include "platform/dos/program.h"
#include "platform/dos/realmode.h"

#include <cstdio>

int dos::program_main() {
    auto* ticks = static_cast<volatile uint32_t*>(dos::linear_pointer(0x46C));
    // Start on a tick edge, so that the count is not short by most of a tick.
    uint32_t edge = *ticks;
    while (*ticks == edge) {
    }
    uint32_t start = *ticks;
    for (int i = 0; i < 200000; ++i)
        dos::int21(0x3000);
    uint32_t spent = *ticks - start;
    char line[40];
    int n = std::snprintf(line, sizeof line, "%lu\r\n", static_cast<unsigned long>(spent));
    dos::RealModeRegs r = dos::int21(0x3C00, 0, 0, 0, "SWITCH.TXT");
    dos::int21(0x4000, r.ax(), static_cast<uint16_t>(n), 0, line);
    dos::int21(0x3E00, r.ax());
    return 0;
}
