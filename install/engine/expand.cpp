#include "install/engine/expand.h"

#include "install/dos.h"
#include "install/engine/crc16.h"
#include "install/engine/output.h"    // temp_path, s_set_ftime
#include "install/engine/target.h"    // target_path
#include "install/files/checked_io.h" // s_seek, drive_free
#include "install/plan/plan.h"
#include "install/screen/dialogs.h" // ask_yes_no, retry_abort, wait_esc, terminate_install
#include "install/screen/errors.h"  // s_calloc, fatal, doserror_text, file_exists
#include "install/screen/screen.h"  // wputs, tty_puts, the standard windows

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

constexpr uint16_t code_clear = 256;
constexpr uint16_t code_end = 257;
constexpr uint16_t first_entry = 258;
constexpr uint16_t last_entry = 8191;
constexpr uint16_t widest = 13;
// get_code moves the rest of the window to its front once the next code
// starts this far in, so that the three bytes a code may span are all inside.
constexpr unsigned refill_at = 8177;
// get_code's answer when the input ran out before the end code.
constexpr uint16_t code_exhausted = 0xFFFF;
constexpr size_t path_size = 256;

// The string table: per entry a 16-bit prefix code (low byte first) and the
// suffix byte.
uint8_t* work_buf;
uint16_t* stack;
uint8_t* out_buf;
uint8_t* in_buf;
bool initialised;

unsigned stack_count;
uint16_t code_width;
uint16_t max_code;
uint16_t next_code;
uint16_t old_code;
uint8_t fin_char;
uint16_t bit_pos;
// Bytes of in_buf that came from the input; a short read at the end of the
// file leaves the rest zero.
unsigned in_valid;
int in_file;
uint16_t out_count;
uint32_t out_total;
uint16_t out_crc;
// The entry whose size limits the output: the one decompress_file took.
const FileDef* current;
Project* out_project;
int out_file;

void dos_error_line(uint16_t window) {
    if (const char* text = doserror_text(nullptr))
        wputs(window, "%s", text);
}

void progress(const char* label, const char* what) {
    tty_puts(label);
    tty_puts(what);
    tty_puts("\n");
}

uint16_t entry_prefix(unsigned code) {
    return static_cast<uint16_t>(work_buf[code * 3] | work_buf[code * 3 + 1] << 8);
}
uint8_t entry_suffix(unsigned code) {
    return work_buf[code * 3 + 2];
}

void reset_table() {
    code_width = 9;
    max_code = 512;
    next_code = first_entry;
}

// A plain read: errors and short reads are left for the CRC to find.
int lz_read(int handle, void* buffer, unsigned count) {
    int n = dos_read(handle, buffer, count);
    return n < 0 ? 0 : n;
}

// Writes expanded bytes; a write that does not take them all ends the
// installation, since a full output disk cannot be helped by retrying.
void lz_write(Project& p, int handle, const void* buffer, unsigned count) {
    if (count == 0)
        return;
    int n = dos_write(handle, buffer, count);
    if (n >= 0 && static_cast<unsigned>(n) == count)
        return;
    dos_error_line(error_win);
    uint32_t free = drive_free(p.out_drive);
    if (count > free)
        wputs(error_win, "The output disk %c: only has %lu bytes free", p.out_drive,
              static_cast<unsigned long>(free));
    wputs(error_win, "Unable to write decompressed output file");
    wait_esc(error_win);
    terminate_install();
}

// Writes the first `count` bytes of out_buf and carries the CRC over them.
void write_block(unsigned count) {
    lz_write(*out_project, out_file, out_buf, count);
    out_total += count;
    out_crc = crc16(out_crc, out_buf, count);
    out_count = 0;
}

void put_byte(uint8_t b) {
    if (out_count >= lz_buffer_size)
        write_block(out_count);
    out_buf[out_count++] = b;
}

void push(uint8_t b) {
    stack[stack_count++] = b;
    if (stack_count >= lz_stack_limit)
        fatal("Stack overflow in expand()");
}

uint16_t get_code() {
    unsigned byte = bit_pos / 8;
    unsigned shift = bit_pos % 8;
    bit_pos = static_cast<uint16_t>(bit_pos + code_width);
    if (byte >= refill_at) {
        unsigned rest = lz_buffer_size - byte;
        unsigned kept = in_valid > byte ? in_valid - byte : 0;
        std::memmove(in_buf, in_buf + byte, rest);
        std::memset(in_buf + kept, 0, lz_buffer_size - kept);
        int n = lz_read(in_file, in_buf + rest, byte);
        // Bytes after a short read cannot join the window: the file ended.
        in_valid = kept == rest ? rest + static_cast<unsigned>(n) : kept;
        byte = 0;
        bit_pos = static_cast<uint16_t>(shift + code_width);
    }
    if (byte * 8 + shift + code_width > in_valid * 8)
        return code_exhausted;
    uint32_t v = in_buf[byte] | in_buf[byte + 1] << 8;
    if (shift != 0)
        v = ((v >> shift) | (static_cast<uint32_t>(in_buf[byte + 2]) << (16 - shift))) & 0xFFFF;
    return static_cast<uint16_t>(v & ((1u << code_width) - 1));
}

// The damaged-stream question; returns -1 when the user skips the entry.
int skip_damaged(Project& p, const char* name) {
    wputs(verify_win, "The compressed file %c:%s has been damaged.", p.in_drive, name);
    wputs(verify_win, nullptr);
    wputs(verify_win, "You may either skip this file and attempt to install the remaining");
    wputs(verify_win, "files or abort the installation process.");
    wputs(verify_win, nullptr);
    wputs(verify_win, "Do you wish to skip this file (Y/N)?");
    if (!ask_yes_no(verify_win))
        terminate_install();
    progress("      Skipping: ", name);
    return -1;
}

// Writes the last block, cut back so that the output is not longer than the
// entry's size, and compares the CRC.
int finish(Project& p, const char* name, uint16_t expected_crc) {
    if (out_count != 0) {
        if (current && out_total + out_count > current->size)
            // Blocks written earlier may already have passed the size; the
            // last one then adds nothing instead of a wrapped-around count.
            out_count =
                static_cast<uint16_t>(current->size > out_total ? current->size - out_total : 0);
        write_block(out_count);
    }
    if (out_crc == expected_crc)
        return 0;
    return skip_damaged(p, name);
}

void open_retry(int& handle, const char* path, const char* message, bool create) {
    for (;;) {
        handle = create ? dos_create(path, DOS_BINARY) : dos_open(path, DOS_READ, DOS_BINARY);
        if (handle >= 0)
            return;
        dos_error_line(alert_win);
        wputs(alert_win, message, path);
        retry_abort(alert_win);
    }
}

void close_retry(int handle, const char* path) {
    while (dos_close(handle) != 0) {
        dos_error_line(alert_win);
        wputs(alert_win, "Unable to close temp file \"%s\"", path);
        retry_abort(alert_win);
    }
}

// The target of decompress_file: appended to when the entry asks for it and
// the file is there, else made anew.
int open_target(const FileDef& entry, const char* path) {
    int handle;
    if ((entry.flags & FILE_APPEND) && file_exists(path)) {
        for (;;) {
            handle = dos_open(path, DOS_WRITE, DOS_BINARY);
            if (handle >= 0)
                break;
            dos_error_line(alert_win);
            wputs(alert_win, "Unable to open output file \"%s\"", path);
            retry_abort(alert_win);
        }
        s_seek(handle, 0, DOS_SEEK_END);
        return handle;
    }
    if (file_exists(path))
        dos_delete(path);
    open_retry(handle, path, "Unable to open output file \"%s\"", true);
    return handle;
}

} // namespace

void expand_init() {
    if (initialised)
        fatal("lz_init: Diagnostic error, memory already allocated");
    work_buf = static_cast<uint8_t*>(
        s_calloc(lz_table_entries, 3, "expand_init: Unable to allocate work_buf"));
    stack = static_cast<uint16_t*>(
        s_calloc(lz_stack_slots, 2, "expand_init: Unable to allocate stack"));
    out_buf = static_cast<uint8_t*>(
        s_calloc(lz_buffer_size, 1, "expand_init: Unable to allocate out_buf"));
    in_buf = static_cast<uint8_t*>(
        s_calloc(lz_buffer_size, 1, "expand_init: Unable to allocate in_buf"));
    initialised = true;
}

void expand_free() {
    for (void* block : {static_cast<void*>(work_buf), static_cast<void*>(stack),
                        static_cast<void*>(out_buf), static_cast<void*>(in_buf)})
        if (block)
            dos_free(block);
    expand_state_reset();
}

void expand_state_reset() {
    work_buf = nullptr;
    stack = nullptr;
    out_buf = nullptr;
    in_buf = nullptr;
    initialised = false;
    current = nullptr;
    old_code = 0;
    fin_char = 0;
}

bool expand_ready() {
    return initialised;
}

int expand(Project& p, const char* name, int in_handle, int out_handle, uint16_t expected_crc) {
    code_width = 9;
    max_code = 512;
    next_code = first_entry;
    stack_count = 0;
    bit_pos = 0;
    out_count = 0;
    out_crc = 0xFFFF;
    std::memset(in_buf, 0, lz_buffer_size);
    std::memset(out_buf, 0, lz_buffer_size);
    std::memset(stack, 0, lz_stack_limit);
    std::memset(work_buf, 0, lz_table_entries * 3);
    in_file = in_handle;
    out_file = out_handle;
    out_project = &p;
    in_valid = static_cast<unsigned>(lz_read(in_handle, in_buf, lz_buffer_size));

    for (;;) {
        uint16_t code = get_code();
        // A stream that runs out before its end code is damaged; decoding
        // the zeros after it would never reach an end.
        if (code == code_exhausted)
            return skip_damaged(p, name);
        if (code == code_end)
            return finish(p, name, expected_crc);
        if (code == code_clear) {
            reset_table();
            code = get_code();
            if (code == code_exhausted)
                return skip_damaged(p, name);
            old_code = code;
            fin_char = static_cast<uint8_t>(code);
            put_byte(fin_char);
            continue;
        }

        uint16_t incoming = code;
        // The entry about to be made: the previous string and its own first byte.
        if (code >= next_code) {
            push(fin_char);
            code = old_code;
        }
        while (code > 255) {
            push(entry_suffix(code));
            code = entry_prefix(code);
        }
        fin_char = static_cast<uint8_t>(code);
        push(fin_char);
        while (stack_count > 0)
            put_byte(static_cast<uint8_t>(stack[--stack_count]));

        if (next_code <= last_entry) {
            work_buf[next_code * 3] = static_cast<uint8_t>(old_code);
            work_buf[next_code * 3 + 1] = static_cast<uint8_t>(old_code >> 8);
            work_buf[next_code * 3 + 2] = fin_char;
        }
        ++next_code;
        if (next_code >= max_code && code_width < widest) {
            ++code_width;
            max_code = static_cast<uint16_t>(max_code * 2);
        }
        old_code = incoming;
    }
}

void decompress_file(Project& p, FileDef& entry) {
    stack_count = 0;
    out_total = 0;
    current = &entry;
    if (!(entry.flags & FILE_DECOMPRESS) || entry.stored_size == 0 || (entry.flags & FILE_SKIPPED))
        return;

    char target[path_size], temp[path_size];
    target_path(p, entry, target, sizeof target);
    temp_path(p, entry, temp, sizeof temp);

    int in_handle;
    open_retry(in_handle, temp, "Unable to open temp input file \"%s\"", false);
    int out_handle = open_target(entry, target);

    if (expand(p, entry.name, in_handle, out_handle, entry.crc) != 0) {
        entry.flags |= FILE_SKIPPED;
        dos_close(out_handle);
        dos_close(in_handle);
        dos_delete(target);
        dos_delete(temp);
        return;
    }
    s_set_ftime(out_handle, entry.ftime, target);
    close_retry(out_handle, target);
    close_retry(in_handle, temp);
    dos_delete(temp);
}
