// The critical-error and Ctrl-Break plumbing, run in DOSBox by tests/dosbox/events.sh. DOSBox
// never raises INT 24h itself, so the program raises INT 24h and INT 23h through their
// real-mode vectors, where the stub's recorders are, and checks what reaches the handlers
// installed through dos.h. Findings go to EVENTS.TXT; the program ends through a break with no
// handler, which must end it with status 1 (status 9 means it went on).
#include "install/dos.h"
#include "platform/dos/program.h"
#include "platform/dos/realmode.h"

#include <cstdio>

namespace {

int out = -1;
int critical_calls = 0;
uint16_t critical_ax = 0, critical_di = 0;
int break_calls = 0;

void on_critical(uint16_t ax, uint16_t di) {
    ++critical_calls;
    critical_ax = ax;
    critical_di = di;
}

void on_break() {
    ++break_calls;
}

void report(const char* format, unsigned a = 0, unsigned b = 0) {
    char line[80];
    std::snprintf(line, sizeof line, format, a, b);
    best_effort(dos_write_line(out, line));
}

// INT 24h as DOS raises it for a failing disk call: AL the drive, AH the kind of access, DI
// the error code. Returns the recorder's answer in AL.
uint8_t raise_critical_error(uint16_t ax, uint16_t di) {
    dos::RealModeRegs r{};
    r.eax = ax;
    r.edi = di;
    r.flags = dos::flags_interrupts_on;
    dos::realmode_int(0x24, &r);
    return static_cast<uint8_t>(r.eax);
}

void raise_break() {
    dos::RealModeRegs r{};
    r.flags = dos::flags_interrupts_on;
    dos::realmode_int(0x23, &r);
}

} // namespace

int dos::program_main() {
    out = dos_create("EVENTS.TXT", DOS_TEXT);
    if (out < 0)
        return 2;
    dos_set_critical_handler(on_critical);

    // The recorder answers Fail, and the handler hears of it after the failing call. Nothing
    // is written to EVENTS.TXT in between: each write is a DOS call too.
    unsigned answer = raise_critical_error(0x1A02, 0x0002);
    unsigned calls_before = static_cast<unsigned>(critical_calls);
    int handle = dos_open("NOSUCH.FIL", DOS_READ, DOS_BINARY);
    unsigned calls_after = static_cast<unsigned>(critical_calls);
    best_effort(dos_open("NOSUCH.FIL", DOS_READ, DOS_BINARY));
    unsigned calls_after_next = static_cast<unsigned>(critical_calls);

    // A break reaches the handler at the next service, which then has none installed.
    dos_set_break_handler(on_break);
    raise_break();
    unsigned breaks_before = static_cast<unsigned>(break_calls);
    best_effort(dos_get_drive());
    unsigned breaks_after = static_cast<unsigned>(break_calls);

    report("critical answer: %u\n", answer);
    report("critical before the call: %u\n", calls_before);
    report("failed call: %u\n", handle == -1 ? 1u : 0u);
    report("critical: %u calls, AX %04X", calls_after, critical_ax);
    report(", DI %04X\n", critical_di);
    report("critical after the next call: %u calls\n", calls_after_next);
    report("break before the call: %u\n", breaks_before);
    report("break: %u calls\n", breaks_after);
    best_effort(dos_close(out));
    raise_break();
    best_effort(dos_get_drive());
    return 9;
}
