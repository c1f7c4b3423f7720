// The DOS and BIOS services the installer uses, and nothing else of the machine.
//
// Every call states an effect, not a mechanism: a read gives bytes, 0 at the end
// of the file, or -1 after the critical-error handler has recorded why. The
// installer never learns whether a drive is a folder on a workstation or a test
// fixture; the machine behind these calls is bound once, by the program's
// launcher or by a test.
#pragma once

#include <cstddef>
#include <cstdint>

// Every call that reports a status must have it looked at. A clean-up whose
// failure changes nothing for its caller (closing a file it abandons, deleting
// a leftover) says so by passing the status here, which drops it.
inline void best_effort(int64_t status) {
    static_cast<void>(status);
}

// ---------------------------------------------------------------------------
// Files on DOS handles. A failed call returns -1; for a critical error the
// installed handler has been called first.

enum DosAccess : uint8_t {
    DOS_READ = 0,      // read only
    DOS_WRITE = 1,     // write only
    DOS_READWRITE = 2, // read and write
};

// Text handles translate CR LF to LF on reading (a Ctrl-Z ends the data) and
// LF to CR LF on writing; binary handles pass every byte unchanged.
enum DosTranslation : uint8_t {
    DOS_BINARY = 0,
    DOS_TEXT = 1,
};

enum DosSeek : uint8_t {
    DOS_SEEK_SET = 0,
    DOS_SEEK_CUR = 1,
    DOS_SEEK_END = 2,
};

// DOS file attribute bits.
enum DosAttribute : uint8_t {
    DOS_ATTR_READONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_VOLUME = 0x08,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20,
};

[[nodiscard]] int dos_open(const char* path, DosAccess access, DosTranslation translation);
// Creates a new empty file open for writing; an existing one is truncated.
[[nodiscard]] int dos_create(const char* path, DosTranslation translation);
// Bytes read (0 at the end of the file), or -1.
[[nodiscard]] int dos_read(int handle, void* buffer, unsigned count);
// Bytes written, fewer than asked when the disk is full, or -1.
[[nodiscard]] int dos_write(int handle, const void* buffer, unsigned count);
// The new position (0 to FFFFFFFFh), or -1.
[[nodiscard]] int64_t dos_seek(int handle, int32_t offset, DosSeek from);
[[nodiscard]] int dos_close(int handle);
// Function 68h: writes what DOS holds of the file's data and directory entry
// to the disk, so that a file renamed into place afterwards is whole there;
// 0, or -1.
[[nodiscard]] int dos_commit(int handle);
// Sets the length of an open file to its current position (function 40h
// with no bytes); 0, or -1.
[[nodiscard]] int dos_truncate(int handle);
[[nodiscard]] int dos_rename(const char* from, const char* to);
[[nodiscard]] int dos_delete(const char* path);
// Access test in existence mode (function 43h/4300h style): 1 when the file is there.
[[nodiscard]] int dos_access(const char* path);
// Date and time of an open file as (date << 16) | time, or -1.
[[nodiscard]] int64_t dos_get_ftime(int handle);
[[nodiscard]] int dos_set_ftime(int handle, uint16_t date, uint16_t time);

// What find-first reports of a file.
struct DosFindData {
    uint8_t attributes;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[13]; // 8.3, upper case
};
// Finds the first match of path (no wild cards needed by the installer) among
// normal files plus those whose attribute bits appear in attribute_mask.
// Returns 0 and fills found, or -1.
[[nodiscard]] int dos_find_first(const char* path, uint8_t attribute_mask, DosFindData* found);

// Line I/O on a text handle: reads up to size-1 characters through the line
// feed and NUL-terminates; returns the length, 0 at the end of the file, -1.
// Built on dos_read alone, so it is the same on every machine; a byte at a
// time, as the files it reads (DISK.ID, the boot files) are short.
[[nodiscard]] inline int dos_read_line(int handle, char* line, int size) {
    if (size <= 0)
        return -1;
    int n = 0;
    while (n < size - 1) {
        char c = 0;
        int got = dos_read(handle, &c, 1);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        line[n++] = c;
        if (c == '\n')
            break;
    }
    line[n] = '\0';
    return n;
}
// Writes the text; each line feed goes out as CR LF. Returns 0 or -1.
[[nodiscard]] int dos_write_line(int handle, const char* text);

// ---------------------------------------------------------------------------
// Drives and directories. Drive numbers here are 0 = A.

[[nodiscard]] int dos_get_drive();
// The current drive becomes `drive` when it exists; read it back to learn
// whether it did.
void dos_set_drive(int drive);
// The current directory of `drive` with its letter ("C:\DIR" or "C:\"), or -1.
[[nodiscard]] int dos_getcwd(int drive, char* path, size_t size);
[[nodiscard]] int dos_mkdir(const char* path);
[[nodiscard]] int dos_chdir(const char* path);

// Function 36h. `drive` is 0 for the current drive, 1 for A.
struct DosDiskFree {
    uint16_t sectors_per_cluster; // AX; FFFFh for an invalid drive
    uint16_t available_clusters;  // BX
    uint16_t bytes_per_sector;    // CX
    uint16_t total_clusters;      // DX
};
[[nodiscard]] DosDiskFree dos_disk_free(int drive);

// Whether the disk in `drive` (0 = A) is still the one that was in it when
// `*mark` was taken (a mark of 0 was never taken); `*mark` becomes the mark
// of the disk in it now. Where the machine cannot tell, as for a diskette
// drive under DOS, which tells no program of a change, the answer is no.
// 1 or 0.
[[nodiscard]] int dos_disk_unchanged(int drive, uint32_t* mark);

struct DosVersion {
    uint8_t major;
    uint8_t minor;
};
DosVersion dos_version();

struct FarPointer {
    uint16_t segment;
    uint16_t offset;
};
// Function 35h.
FarPointer dos_get_vector(uint8_t interrupt);

// ---------------------------------------------------------------------------
// Memory.

// Function 48h: allocates `paragraphs`; on success returns 0 and the segment in
// *result, else the DOS error code (8 = not enough memory) and, for code 8,
// the largest available block in *result.
[[nodiscard]] int dos_allocate(uint16_t paragraphs, uint16_t* result);
// Zero-filled allocation from the program's heap (within DOS memory), or none.
void* dos_calloc(size_t count, size_t size);
void dos_free(void* block);

// ---------------------------------------------------------------------------
// Environment, programs and the console through DOS.

// The value of a DOS environment variable (names match exactly), or none.
const char* dos_getenv(const char* name);
// Runs `command` through the interpreter that COMSPEC names, with the command
// tail "<switch char>c <command>". Returns the command's exit code, or -1 when
// the interpreter could not be started.
[[nodiscard]] int dos_run_command(const char* command);
// Starts `program` in place of the installer (current directory, then PATH,
// ".COM" and ".EXE" tried where it has no extension). Returns -1 only when the
// program cannot be started; on success it does not return.
[[nodiscard]] int dos_exec(const char* program, const char* arguments);

void dos_write_stdout(const char* text, size_t length);
void dos_write_stderr(const char* text, size_t length);
// Function 0Bh: whether a keystroke is waiting.
[[nodiscard]] int dos_key_waiting();
// Function 07h: a keystroke without echo (0 then the scan code for extended keys).
uint8_t dos_read_key();

// Critical errors (INT 24h): the handler is called inside the failing call
// with AX (AL the drive, bit 7 of AH set for a non-disk device) and DI (the
// error code in the low byte); the call then fails.
using DosCriticalHandler = void (*)(uint16_t ax, uint16_t di);
void dos_set_critical_handler(DosCriticalHandler handler);

// Ctrl-Break: the handler is called at the next DOS call after the break; it
// is taken away on delivery (install it again inside the handler) and the
// interrupted call goes on when it returns. Without a handler a break ends the
// program.
using DosBreakHandler = void (*)();
void dos_set_break_handler(DosBreakHandler handler);

// Ends the program with `status`; the machine unwinds to the launcher.
[[noreturn]] void dos_exit(int status);
// A stop from outside the program (on the workstation, a signal to end it):
// the handler is called at the next DOS call after it and ends the program
// through its own exit. Without a handler a stop ends the program at once.
using DosStopHandler = void (*)();
void dos_set_stop_handler(DosStopHandler handler);

// ---------------------------------------------------------------------------
// What the program tells whoever runs it, beyond the exit status (which stays
// 1): the kind of each wait for a key, so that an unattended run can answer
// it, and how the run ended. Under DOS nobody listens and both do nothing.

enum DosWaitKind : uint8_t {
    DOS_WAIT_NONE = 0,
    DOS_WAIT_ANY_KEY,     // a message: any key but Escape goes on
    DOS_WAIT_ESCAPE,      // an error's report: only Escape goes on
    DOS_WAIT_YES_NO,      // a question: Y or N
    DOS_WAIT_RETRY_ABORT, // a failed step: R or A
    DOS_WAIT_LIST,        // the selection list: the arrows, then Enter
    DOS_WAIT_LINE,        // the line editor: text, then Enter
    DOS_WAIT_DISK,        // a disk prompt: the disk, then any key (or R)
};

struct DosWait {
    DosWaitKind kind = DOS_WAIT_NONE;
    // The lines of the dialog's window, joined by blanks, or none.
    const char* message = nullptr;
    // DOS_WAIT_DISK: the drive, the label the disk's DISK.ID carries (or
    // none), and a file the disk holds (or none).
    char drive = 0;
    const char* label = nullptr;
    const char* file = nullptr;
    // DOS_WAIT_LINE: the text in the field now.
    const char* field = nullptr;
    // DOS_WAIT_LIST: the items and the highlighted one.
    const char* const* items = nullptr;
    int item_count = 0;
    int current = 0;
};
// The program is about to read a key for this wait.
void dos_wait(const DosWait& wait);

enum DosEnd : uint8_t {
    DOS_END_COMPLETED = 0,
    DOS_END_TERMINATED, // the user stopped it
    DOS_END_FAILED,     // an error it could not go on from
};
// How the run ends, said once it is decided (before the last key is read); a
// later report replaces it. `message`: the error's text, or none.
void dos_report_end(DosEnd end, const char* message);

// ---------------------------------------------------------------------------
// BIOS, ports, memory and the processor.

struct BiosRegs {
    uint16_t ax, bx, cx, dx, si, di, es;
    bool carry;
    bool zero;

    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax); }
    uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
    uint8_t bl() const { return static_cast<uint8_t>(bx); }
    uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
    uint8_t cl() const { return static_cast<uint8_t>(cx); }
    uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
    uint8_t dl() const { return static_cast<uint8_t>(dx); }
};

// A software interrupt into the BIOS or a resident driver: 10h video, 11h
// equipment, 12h memory size, 16h keyboard, 2Ah network, 67h expanded memory.
void bios_int(uint8_t interrupt, BiosRegs& regs);

// Real-mode memory: the BIOS data area, the text buffers at B000h and B800h,
// adapter ROMs, resident drivers' headers.
uint8_t far_peek(uint16_t segment, uint16_t offset);
void far_poke(uint16_t segment, uint16_t offset, uint8_t value);
void far_read(uint16_t segment, uint16_t offset, void* buffer, size_t count);
void far_write(uint16_t segment, uint16_t offset, const void* buffer, size_t count);

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// Loads the flags register with `flags` and returns what reads back.
uint16_t cpu_flags_roundtrip(uint16_t flags);
