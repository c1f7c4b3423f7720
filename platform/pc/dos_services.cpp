// The services of install/dos.h, carried out by the bound machine.
#include "install/dos.h"

#include "platform/pc/machine.h"

namespace {
// Carries each DOS, BIOS, memory and port call of the program to the pc::Machine that is bound at
// that moment. The machine is looked up again on every call, so a new binding takes effect at
// once, and one must be in place before the first call. File and drive members such as
// Machine::open announce the call through dos_entry() themselves; where a wrapper calls
// dos_entry() first, it does so on the member's behalf.
pc::Machine& m() {
    return pc::bound_machine();
}
} // namespace

int dos_open(const char* path, DosAccess access, DosTranslation translation) {
    return m().open(path, access, translation);
}
int dos_create(const char* path, DosTranslation translation) {
    return m().create(path, translation);
}
// Zero need not mean end of file: after a host error Machine::read also returns 0 when critical()
// answers true, and -1 otherwise.
int dos_read(int handle, void* buffer, unsigned count) {
    return m().read(handle, buffer, count);
}
// A full disk shows as a count below the one asked for, not as -1. On a text handle the count is
// of the caller's bytes, without the added carriage returns.
int dos_write(int handle, const void* buffer, unsigned count) {
    return m().write(handle, buffer, count);
}
int64_t dos_seek(int handle, int32_t offset, DosSeek from) {
    return m().seek(handle, offset, from);
}
int dos_close(int handle) {
    return m().close(handle);
}
int dos_commit(int handle) {
    return m().commit(handle);
}
int dos_truncate(int handle) {
    return m().truncate(handle);
}
int dos_rename(const char* from, const char* to) {
    return m().rename(from, to);
}
int dos_delete(const char* path) {
    return m().remove(path);
}
int dos_access(const char* path) {
    return m().access(path);
}
// The date sits above the time in 32 bits, so date 1A21h and time 6000h give 1A216000h; the wider
// type keeps -1 apart as the failure.
int64_t dos_get_ftime(int handle) {
    return m().get_ftime(handle);
}
// The stamp is only noted on the handle here and reaches the host's file when the handle is
// closed.
int dos_set_ftime(int handle, uint16_t date, uint16_t time) {
    return m().set_ftime(handle, date, time);
}
int dos_find_first(const char* path, uint8_t attribute_mask, DosFindData* found) {
    return m().find_first(path, attribute_mask, found);
}
int dos_write_line(int handle, const char* text) {
    return m().write_line(handle, text);
}

int dos_get_drive() {
    m().dos_entry();
    return m().current_drive();
}
void dos_set_drive(int drive) {
    m().select_drive(drive);
}
int dos_getcwd(int drive, char* path, size_t size) {
    return m().getcwd(drive, path, size);
}
int dos_mkdir(const char* path) {
    return m().mkdir(path);
}
// Moves the current directory of the drive named in the path; the current drive stays as it was.
int dos_chdir(const char* path) {
    return m().chdir(path);
}
// Drives count from 1 here, with 0 for the current one, whereas dos_set_drive and dos_getcwd take
// 0 as A:.
DosDiskFree dos_disk_free(int drive) {
    return m().disk_free(drive);
}
int dos_disk_unchanged(int drive, uint32_t* mark) {
    // The mark is updated as well as compared: with a mark of 1 and a drive at 3, this call gives
    // 0 and stores 3, and the next gives 1 if no disk moved.
    return m().disk_unchanged(drive, *mark);
}

DosVersion dos_version() {
    m().dos_entry();
    return DosVersion{m().profile().dos_major, m().profile().dos_minor};
}

FarPointer dos_get_vector(uint8_t interrupt) {
    m().dos_entry();
    return m().get_vector(interrupt);
}

int dos_allocate(uint16_t paragraphs, uint16_t* result) {
    m().dos_entry();
    return m().allocate(paragraphs, result);
}
void* dos_calloc(size_t count, size_t size) {
    return m().calloc(count, size);
}
void dos_free(void* block) {
    m().free(block);
}

const char* dos_getenv(const char* name) {
    return m().getenv(name);
}
int dos_run_command(const char* command) {
    m().dos_entry();
    return m().run_command(command);
}
int dos_exec(const char* program, const char* arguments) {
    m().dos_entry();
    return m().exec(program, arguments);
}

namespace {
// The C run-time's text streams put a carriage return before each line feed.
void write_text_stream(const char* text, size_t length) {
    // Announced once for the whole text, not for each character.
    m().dos_entry();
    for (size_t i = 0; i < length; ++i) {
        // The text "a\nb" goes out as a, CR, LF, b. A carriage return already in the text is not
        // looked for, so "\r\n" goes out as CR, CR, LF.
        if (text[i] == '\n')
            m().write_console("\r", 1);
        m().write_console(text + i, 1);
    }
}
} // namespace

void dos_write_stdout(const char* text, size_t length) {
    write_text_stream(text, length);
}
void dos_write_stderr(const char* text, size_t length) {
    write_text_stream(text, length);
}

int dos_key_waiting() {
    m().dos_entry();
    return m().key_waiting();
}
uint8_t dos_read_key() {
    m().dos_entry();
    // A zero is the first half of a two-byte key, and the next call gives the other half;
    // Machine::read fetches both and drops them.
    return m().read_key_dos();
}

void dos_set_critical_handler(DosCriticalHandler handler) {
    m().set_critical_handler(handler);
}
void dos_set_break_handler(DosBreakHandler handler) {
    m().set_break_handler(handler);
}
void dos_set_stop_handler(DosStopHandler handler) {
    m().set_stop_handler(handler);
}
void dos_wait(const DosWait& wait) {
    m().announce_wait(wait);
}
void dos_report_end(DosEnd end, const char* message) {
    m().report_end(end, message);
}
void dos_exit(int status) {
    m().exit(status);
}

void bios_int(uint8_t interrupt, BiosRegs& regs) {
    m().bios_int(interrupt, regs);
}
uint8_t far_peek(uint16_t segment, uint16_t offset) {
    return m().peek(segment, offset);
}
void far_poke(uint16_t segment, uint16_t offset, uint8_t value) {
    m().poke(segment, offset, value);
}
void far_read(uint16_t segment, uint16_t offset, void* buffer, size_t count) {
    m().peek_block(segment, offset, static_cast<uint8_t*>(buffer), count);
}
void far_write(uint16_t segment, uint16_t offset, const void* buffer, size_t count) {
    m().poke_block(segment, offset, static_cast<const uint8_t*>(buffer), count);
}
uint8_t port_in(uint16_t port) {
    return m().port_in(port);
}
void port_out(uint16_t port, uint8_t value) {
    m().port_out(port, value);
}
uint16_t cpu_flags_roundtrip(uint16_t flags) {
    return m().flags_roundtrip(flags);
}
