// The services of install/screen/dos.h on DOS itself: INT 21h and the BIOS through the stub's
// real-mode calls, memory and ports directly.
//
// DOS has no text handles: the translation of text files is done here, per handle, as the C
// run time of a DOS program does it. Critical errors and Ctrl-Break reach the installer's
// handlers as the workstation's machine model delivers them: the critical-error handler right
// after the failing DOS call (the real-mode recorder has failed it), the break handler at the
// next DOS service called.
#include "install/dos.h"

#include "platform/dos/program.h"
#include "platform/dos/realmode.h"

#include <cstring>
#include <initializer_list>

namespace {

using dos::RealModeRegs;

// Bits of a DOS handle's entry in the translation table.
constexpr uint8_t handle_text = 0x01;
constexpr uint8_t handle_at_end = 0x02; // a Ctrl-Z was read: the data has ended

// The binding's state: one entry per DOS handle, and the installed handlers.
uint8_t handle_modes[256];
DosCriticalHandler critical_handler = nullptr;
DosBreakHandler break_handler = nullptr;

// The most one real-mode call moves: what a segment reaches from a pointer's offset, which
// is below 16 (offset_of), in whole paragraphs. The installer's reads and writes (at most
// 61440 bytes) are then one DOS call each.
constexpr unsigned transfer_piece = 0x10000 - 16;

// Reports a critical error recorded during the last call to the installer's handler.
void deliver_critical_error() {
    if (!dos::dos_events.critical_errors)
        return;
    dos::dos_events.critical_errors = 0;
    if (critical_handler)
        critical_handler(dos::dos_events.critical_ax, dos::dos_events.critical_di);
}

// A break recorded since the last service: the handler is taken away as it is called (it
// installs itself again); with none installed the break ends the program.
void deliver_break() {
    if (!dos::dos_events.breaks)
        return;
    dos::dos_events.breaks = 0;
    DosBreakHandler handler = break_handler;
    break_handler = nullptr;
    if (!handler)
        dos_exit(1);
    handler();
}

void call(uint8_t vector, RealModeRegs& r) {
    r.flags = dos::flags_interrupts_on;
    dos::realmode_int(vector, &r);
    deliver_critical_error();
}

// An INT 21h service: the pending break first, then the call. Returns the registers.
RealModeRegs int21(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                   const void* data = nullptr) {
    deliver_break();
    RealModeRegs r{};
    r.eax = ax;
    r.ebx = bx;
    r.ecx = cx;
    r.edx = dx;
    if (data) {
        r.ds = dos::segment_of(data);
        r.edx = dos::offset_of(data);
    }
    call(0x21, r);
    return r;
}

int result(const RealModeRegs& r) {
    return r.carry() ? -1 : 0;
}

uint16_t word(int value) {
    return static_cast<uint16_t>(value);
}

// Reads (function 3Fh) or writes (40h) in pieces a real-mode pointer reaches, until a piece
// comes out short. Returns the bytes moved, or -1.
int transfer(uint16_t function, int handle, const void* buffer, unsigned count) {
    const auto* at = static_cast<const uint8_t*>(buffer);
    unsigned done = 0;
    while (done < count) {
        unsigned piece = count - done < transfer_piece ? count - done : transfer_piece;
        RealModeRegs r = int21(function, word(handle), word(static_cast<int>(piece)), 0, at + done);
        if (r.carry())
            return -1;
        done += r.ax();
        if (r.ax() < piece)
            break;
    }
    return static_cast<int>(done);
}

int raw_read(int handle, void* buffer, unsigned count) {
    return transfer(0x3F00, handle, buffer, count);
}

int raw_write(int handle, const void* buffer, unsigned count) {
    return transfer(0x4000, handle, buffer, count);
}

int64_t raw_seek(int handle, int32_t offset, DosSeek from) {
    auto bits = static_cast<uint32_t>(offset);
    RealModeRegs r = int21(static_cast<uint16_t>(0x4200 | from), word(handle),
                           static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits));
    if (r.carry())
        return -1;
    return static_cast<int64_t>(static_cast<uint32_t>(r.dx()) << 16 | r.ax());
}

// Text reading: CR LF comes out as LF, and a Ctrl-Z ends the data until the next seek.
int text_read(int handle, char* out, unsigned count) {
    uint8_t& mode = handle_modes[handle & 0xFF];
    unsigned produced = 0;
    while (produced < count && !(mode & handle_at_end)) {
        char raw[512];
        unsigned want = count - produced < sizeof raw ? count - produced : sizeof raw;
        int n = raw_read(handle, raw, want);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        for (int i = 0; i < n; ++i) {
            char c = raw[i];
            if (c == 0x1A) {
                mode |= handle_at_end;
                raw_seek(handle, i - n, DOS_SEEK_CUR);
                break;
            }
            if (c == '\r') {
                char next = 0;
                if (i + 1 < n)
                    next = raw[i + 1];
                else if (raw_read(handle, &next, 1) == 1)
                    raw_seek(handle, -1, DOS_SEEK_CUR);
                if (next == '\n')
                    continue;
            }
            out[produced++] = c;
        }
        if (produced > 0)
            break;
    }
    return static_cast<int>(produced);
}

// Text writing: each LF goes out as CR LF. When the disk fills, the count is of the caller's
// bytes that went out whole.
int text_write(int handle, const char* data, unsigned count) {
    unsigned source = 0;
    while (source < count) {
        char out[1024];
        unsigned start = source, k = 0;
        while (source < count && k < sizeof out - 1) {
            if (data[source] == '\n')
                out[k++] = '\r';
            out[k++] = data[source++];
        }
        int n = raw_write(handle, out, k);
        if (n < 0)
            return -1;
        if (static_cast<unsigned>(n) < k) {
            unsigned whole = start, written = 0;
            while (whole < source && written + (data[whole] == '\n' ? 2u : 1u) <= unsigned(n))
                written += data[whole++] == '\n' ? 2 : 1;
            return static_cast<int>(whole);
        }
    }
    return static_cast<int>(count);
}

void write_stream(int handle, const char* text, size_t length) {
    deliver_break();
    text_write(handle, text, static_cast<unsigned>(length));
}

int open_handle(const RealModeRegs& r, DosTranslation translation) {
    if (r.carry())
        return -1;
    handle_modes[r.ax() & 0xFF] = translation == DOS_TEXT ? handle_text : 0;
    return r.ax();
}

// The segment of the program's prefix, and its environment block.
uint16_t psp_segment() {
    return int21(0x6200).bx();
}

const char* environment() {
    uint16_t env = 0;
    far_read(psp_segment(), 0x2C, &env, sizeof env);
    return static_cast<const char*>(dos::linear_pointer(static_cast<uint32_t>(env) << 4));
}

// Runs `program` as a child with the command tail `tail` (without its length byte and CR).
// Returns its exit code, or -1 when DOS cannot start it.
int run_child(const char* program, const char* tail) {
    size_t length = std::strlen(tail);
    if (length > 126)
        return -1;
    char command_tail[128];
    command_tail[0] = static_cast<char>(length);
    std::memcpy(command_tail + 1, tail, length);
    command_tail[length + 1] = '\r';
    uint16_t psp = psp_segment();
    // The parameter block: the parent's environment, the tail, and the parent's two FCBs.
    uint16_t block[7] = {
        0, dos::offset_of(command_tail), dos::segment_of(command_tail), 0x5C, psp, 0x6C, psp};
    RealModeRegs r{};
    r.eax = 0x4B00;
    r.ds = dos::segment_of(program);
    r.edx = dos::offset_of(program);
    r.es = dos::segment_of(block);
    r.ebx = dos::offset_of(block);
    deliver_break();
    r.flags = dos::flags_interrupts_on;
    dos::realmode_int(0x21, &r);
    // What the recorders saw meanwhile belongs to the child.
    dos::dos_events.critical_errors = 0;
    dos::dos_events.breaks = 0;
    if (r.carry())
        return -1;
    return int21(0x4D00).ax() & 0xFF;
}

bool exists(const char* path) {
    RealModeRegs r = int21(0x4300, 0, 0, 0, path);
    return !r.carry() && !(r.cx() & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME));
}

} // namespace

// --- Files ---------------------------------------------------------------------------------

int dos_open(const char* path, DosAccess access, DosTranslation translation) {
    return open_handle(int21(static_cast<uint16_t>(0x3D00 | access), 0, 0, 0, path), translation);
}

int dos_create(const char* path, DosTranslation translation) {
    return open_handle(int21(0x3C00, 0, 0, 0, path), translation);
}

int dos_read(int handle, void* buffer, unsigned count) {
    if (count == 0)
        return 0;
    if (handle_modes[handle & 0xFF] & handle_text)
        return text_read(handle, static_cast<char*>(buffer), count);
    return raw_read(handle, buffer, count);
}

int dos_write(int handle, const void* buffer, unsigned count) {
    // DOS would cut the file at the position on a write of nothing.
    if (count == 0)
        return 0;
    if (handle_modes[handle & 0xFF] & handle_text)
        return text_write(handle, static_cast<const char*>(buffer), count);
    return raw_write(handle, buffer, count);
}

int64_t dos_seek(int handle, int32_t offset, DosSeek from) {
    int64_t position = raw_seek(handle, offset, from);
    if (position >= 0)
        handle_modes[handle & 0xFF] &= static_cast<uint8_t>(~handle_at_end);
    return position;
}

int dos_truncate(int handle) {
    return result(int21(0x4000, word(handle), 0, 0, nullptr));
}

int dos_close(int handle) {
    return result(int21(0x3E00, word(handle)));
}

int dos_commit(int handle) {
    RealModeRegs r = int21(0x6800, word(handle));
    // Before DOS 3.3 there is no commit, and nothing to wait for: a close
    // writes the buffers out.
    if (r.carry() && r.ax() == 1)
        return 0;
    return result(r);
}

int dos_rename(const char* from, const char* to) {
    deliver_break();
    RealModeRegs r{};
    r.eax = 0x5600;
    r.ds = dos::segment_of(from);
    r.edx = dos::offset_of(from);
    r.es = dos::segment_of(to);
    r.edi = dos::offset_of(to);
    call(0x21, r);
    return result(r);
}

int dos_delete(const char* path) {
    return result(int21(0x4100, 0, 0, 0, path));
}

int dos_access(const char* path) {
    return int21(0x4300, 0, 0, 0, path).carry() ? 0 : 1;
}

int64_t dos_get_ftime(int handle) {
    RealModeRegs r = int21(0x5700, word(handle));
    if (r.carry())
        return -1;
    return static_cast<int64_t>(r.dx()) << 16 | r.cx();
}

int dos_set_ftime(int handle, uint16_t date, uint16_t time) {
    return result(int21(0x5701, word(handle), time, date));
}

int dos_find_first(const char* path, uint8_t attribute_mask, DosFindData* found) {
    // The disk transfer area as find-first fills it.
    struct [[gnu::packed]] FindArea {
        uint8_t reserved[21];
        uint8_t attributes;
        uint16_t time;
        uint16_t date;
        uint32_t size;
        char name[13];
    } area{};
    static_assert(sizeof(FindArea) == 43);
    int21(0x1A00, 0, 0, 0, &area);
    if (int21(0x4E00, 0, attribute_mask, 0, path).carry())
        return -1;
    std::memset(found, 0, sizeof *found);
    found->attributes = area.attributes;
    found->time = area.time;
    found->date = area.date;
    found->size = area.size;
    std::memcpy(found->name, area.name, sizeof found->name);
    found->name[sizeof found->name - 1] = 0;
    return 0;
}

int dos_write_line(int handle, const char* text) {
    unsigned length = static_cast<unsigned>(std::strlen(text));
    if (handle_modes[handle & 0xFF] & handle_text)
        return dos_write(handle, text, length) == static_cast<int>(length) ? 0 : -1;
    // A binary handle: the translation is done here for the line alone.
    return text_write(handle, text, length) == static_cast<int>(length) ? 0 : -1;
}

// --- Drives and directories -------------------------------------------------------------------

int dos_get_drive() {
    return int21(0x1900).ax() & 0xFF;
}

void dos_set_drive(int drive) {
    int21(0x0E00, 0, 0, word(drive & 0xFF));
}

int dos_getcwd(int drive, char* path, size_t size) {
    char directory[64];
    deliver_break();
    RealModeRegs r{};
    r.eax = 0x4700;
    r.edx = static_cast<uint32_t>(drive + 1);
    r.ds = dos::segment_of(directory);
    r.esi = dos::offset_of(directory);
    call(0x21, r);
    if (r.carry())
        return -1;
    directory[sizeof directory - 1] = 0;
    size_t length = std::strlen(directory);
    if (length + 4 > size)
        return -1;
    path[0] = static_cast<char>('A' + drive);
    path[1] = ':';
    path[2] = '\\';
    std::memcpy(path + 3, directory, length + 1);
    return 0;
}

int dos_mkdir(const char* path) {
    return result(int21(0x3900, 0, 0, 0, path));
}

int dos_chdir(const char* path) {
    return result(int21(0x3B00, 0, 0, 0, path));
}

DosDiskFree dos_disk_free(int drive) {
    RealModeRegs r = int21(0x3600, 0, 0, word(drive & 0xFF));
    return DosDiskFree{r.ax(), r.bx(), r.cx(), r.dx()};
}

int dos_disk_unchanged(int drive, uint32_t* mark) {
    // DOS keeps a diskette's change line to itself; only a fixed disk is
    // known to hold the same disk (function 4408h: AX = 1 for a fixed disk).
    *mark = 0;
    RealModeRegs r = int21(0x4408, word(drive + 1));
    return !r.carry() && r.ax() == 1 ? 1 : 0;
}

DosVersion dos_version() {
    RealModeRegs r = int21(0x3000);
    return DosVersion{static_cast<uint8_t>(r.ax()), static_cast<uint8_t>(r.ax() >> 8)};
}

FarPointer dos_get_vector(uint8_t interrupt) {
    RealModeRegs r = int21(static_cast<uint16_t>(0x3500 | interrupt));
    return FarPointer{r.es, r.bx()};
}

// --- Memory -------------------------------------------------------------------------------------

int dos_allocate(uint16_t paragraphs, uint16_t* result) {
    RealModeRegs r = int21(0x4800, paragraphs);
    if (!r.carry()) {
        *result = r.ax();
        return 0;
    }
    if (r.ax() == 8)
        *result = r.bx();
    return r.ax();
}

// Each block is a DOS memory block of its own, as the machine model counts them.
void* dos_calloc(size_t count, size_t size) {
    if (size && count > SIZE_MAX / size)
        return nullptr;
    size_t bytes = count * size;
    if (bytes > 0xFFFFF)
        return nullptr;
    uint16_t paragraphs = static_cast<uint16_t>(bytes ? (bytes + 15) / 16 : 1);
    uint16_t segment = 0;
    if (dos_allocate(paragraphs, &segment) != 0)
        return nullptr;
    void* block = dos::linear_pointer(static_cast<uint32_t>(segment) << 4);
    std::memset(block, 0, static_cast<size_t>(paragraphs) * 16);
    return block;
}

void dos_free(void* block) {
    if (!block)
        return;
    deliver_break();
    RealModeRegs r{};
    r.eax = 0x4900;
    r.es = dos::segment_of(block);
    call(0x21, r);
}

// --- Environment, programs and the console --------------------------------------------------

const char* dos_getenv(const char* name) {
    size_t length = std::strlen(name);
    for (const char* entry = environment(); *entry; entry += std::strlen(entry) + 1)
        if (std::strncmp(entry, name, length) == 0 && entry[length] == '=')
            return entry + length + 1;
    return nullptr;
}

int dos_run_command(const char* command) {
    const char* comspec = dos_getenv("COMSPEC");
    if (!comspec)
        return -1;
    // DOS 5 and later answer function 37h with the slash; an older DOS may have another.
    RealModeRegs r = int21(0x3700);
    char switch_char = (r.ax() & 0xFF) == 0 ? static_cast<char>(r.dx()) : '/';
    char tail[130];
    size_t length = std::strlen(command);
    if (length + 3 > 126)
        return -1;
    tail[0] = switch_char;
    tail[1] = 'c';
    tail[2] = ' ';
    std::memcpy(tail + 3, command, length + 1);
    return run_child(comspec, tail);
}

// The program runs as a child, and the installer ends with its exit code: to the user and to
// a batch file this is the program run in the installer's place.
int dos_exec(const char* program, const char* arguments) {
    const char* base = program;
    for (const char* p = program; *p; ++p)
        if (*p == ':' || *p == '\\' || *p == '/')
            base = p + 1;
    bool has_path = base != program;
    bool has_extension = std::strchr(base, '.') != nullptr;
    const char* path = has_path ? nullptr : dos_getenv("PATH");

    char tail[128];
    size_t arguments_length = std::strlen(arguments);
    if (arguments_length + 1 > 126)
        return -1;
    tail[0] = ' ';
    std::memcpy(tail + 1, arguments, arguments_length + 1);

    // The current directory first, then each directory of PATH.
    const char* place = "";
    size_t place_length = 0;
    for (;;) {
        for (const char* extension : {"", ".COM", ".EXE"}) {
            if (has_extension != (*extension == 0))
                continue;
            char candidate[160];
            size_t program_length = std::strlen(program);
            size_t extension_length = std::strlen(extension);
            if (place_length + 1 + program_length + extension_length >= sizeof candidate)
                continue;
            std::memcpy(candidate, place, place_length);
            size_t n = place_length;
            if (n && candidate[n - 1] != '\\')
                candidate[n++] = '\\';
            std::memcpy(candidate + n, program, program_length);
            std::memcpy(candidate + n + program_length, extension, extension_length + 1);
            if (!exists(candidate))
                continue;
            int status = run_child(candidate, tail);
            if (status >= 0)
                dos_exit(status);
        }
        if (!path || !*path)
            return -1;
        place = path;
        const char* end = std::strchr(path, ';');
        place_length = end ? static_cast<size_t>(end - path) : std::strlen(path);
        path = end ? end + 1 : path + place_length;
    }
}

void dos_write_stdout(const char* text, size_t length) {
    write_stream(1, text, length);
}

void dos_write_stderr(const char* text, size_t length) {
    write_stream(2, text, length);
}

int dos_key_waiting() {
    return (int21(0x0B00).ax() & 0xFF) ? 1 : 0;
}

uint8_t dos_read_key() {
    return static_cast<uint8_t>(int21(0x0700).ax());
}

void dos_set_critical_handler(DosCriticalHandler handler) {
    critical_handler = handler;
}

void dos_set_break_handler(DosBreakHandler handler) {
    break_handler = handler;
}

// DOS sends no stop from outside, and nobody reads the waits and the end.
void dos_set_stop_handler(DosStopHandler) {}
void dos_wait(const DosWait&) {}
void dos_report_end(DosEnd, const char*) {}

void dos_exit(int status) {
    dos::terminate(status);
}

// --- BIOS, ports, memory and the processor ------------------------------------------------------

void bios_int(uint8_t interrupt, BiosRegs& regs) {
    RealModeRegs r{};
    r.eax = regs.ax;
    r.ebx = regs.bx;
    r.ecx = regs.cx;
    r.edx = regs.dx;
    r.esi = regs.si;
    r.edi = regs.di;
    r.es = regs.es;
    call(interrupt, r);
    regs.ax = r.ax();
    regs.bx = r.bx();
    regs.cx = r.cx();
    regs.dx = r.dx();
    regs.si = static_cast<uint16_t>(r.esi);
    regs.di = static_cast<uint16_t>(r.edi);
    regs.es = r.es;
    regs.carry = r.carry();
    regs.zero = r.zero();
}

namespace {
uint8_t* far_address(uint16_t segment, uint16_t offset) {
    return static_cast<uint8_t*>(
        dos::linear_pointer((static_cast<uint32_t>(segment) << 4) + offset));
}
} // namespace

uint8_t far_peek(uint16_t segment, uint16_t offset) {
    return *static_cast<volatile uint8_t*>(far_address(segment, offset));
}

void far_poke(uint16_t segment, uint16_t offset, uint8_t value) {
    *static_cast<volatile uint8_t*>(far_address(segment, offset)) = value;
}

// The offset wraps inside the segment, as a real-mode pointer's does.
void far_read(uint16_t segment, uint16_t offset, void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (count) {
        size_t piece = 0x10000u - offset < count ? 0x10000u - offset : count;
        std::memcpy(out, far_address(segment, offset), piece);
        out += piece;
        count -= piece;
        offset = static_cast<uint16_t>(offset + piece);
    }
}

void far_write(uint16_t segment, uint16_t offset, const void* buffer, size_t count) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (count) {
        size_t piece = 0x10000u - offset < count ? 0x10000u - offset : count;
        std::memcpy(far_address(segment, offset), in, piece);
        in += piece;
        count -= piece;
        offset = static_cast<uint16_t>(offset + piece);
    }
}

uint8_t port_in(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void port_out(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

// The low word of the flags, loaded and read back with interrupts held off. The trap flag is
// kept clear: a single-step trap has no handler here.
uint16_t cpu_flags_roundtrip(uint16_t flags) {
    uint16_t value = static_cast<uint16_t>(flags & ~0x0100);
    uint16_t back;
    asm volatile("pushfl\n\t"
                 "cli\n\t"
                 "pushw %1\n\t"
                 "popfw\n\t"
                 "pushfw\n\t"
                 "popw %0\n\t"
                 "popfl"
                 : "=r"(back)
                 : "r"(value)
                 : "cc", "memory");
    return back;
}
