#include "install/engine/expand.h"

#include "install/dos.h"
#include "install/engine/crc16.h"
#include "install/engine/lzw.h"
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

constexpr size_t path_size = 256;

// The decoder's memory is carved from the four buffers: the table from
// work_buf, its lengths from the stack.
static_assert(lzw_table_words * 2 <= lz_table_entries * 3);
static_assert(lzw_table_entries <= lz_stack_slots * 2);

void dos_error_line(uint16_t window) {
    if (const char* text = doserror_text(nullptr))
        wputs(window, "%s", text);
}

void progress(const char* label, const char* what) {
    tty_puts(label);
    tty_puts(what);
    tty_puts("\n");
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

// The decoder's input: plain reads of TEMP.$$$.
class TempInput final : public LzwInput {
  public:
    explicit TempInput(int handle) : handle_(handle) {}
    size_t read(std::span<uint8_t> into) override {
        if (ended_)
            return 0;
        auto n =
            static_cast<size_t>(lz_read(handle_, into.data(), static_cast<unsigned>(into.size())));
        // Bytes after a short read cannot join the stream: the file ended.
        ended_ = n < into.size();
        return n;
    }

  private:
    int handle_;
    bool ended_ = false;
};

// The decoder's output: each block is written to the target and carried
// into the CRC.
class TargetOutput final : public LzwOutput {
  public:
    TargetOutput(Project& p, int handle) : project_(p), handle_(handle) {}
    void block(std::span<const uint8_t> bytes) override {
        auto count = static_cast<unsigned>(bytes.size());
        lz_write(project_, handle_, bytes.data(), count);
        total += count;
        crc = crc16(crc, bytes.data(), count);
    }

    uint32_t total = 0;    // bytes written
    uint16_t crc = 0xFFFF; // of the bytes written

  private:
    Project& project_;
    int handle_;
};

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
int finish(Project& p, TargetOutput& output, std::span<const uint8_t> tail, const FileDef& entry) {
    size_t count = tail.size();
    if (count != 0) {
        if (output.total + count > entry.size)
            // Blocks written earlier may already have passed the size; the
            // last one then adds nothing instead of a wrapped-around count.
            count = entry.size > output.total ? entry.size - output.total : 0;
        if (count != 0)
            output.block(tail.first(count));
    }
    if (output.crc == entry.crc)
        return 0;
    return skip_damaged(p, entry.name);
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
// the file is there, else made anew. It is the output in progress from here.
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
        output_begun(path, handle, true, s_seek(handle, 0, DOS_SEEK_END));
        return handle;
    }
    if (file_exists(path))
        dos_delete(path);
    open_retry(handle, path, "Unable to open output file \"%s\"", true);
    output_begun(path, handle, false, 0);
    return handle;
}

// Decodes the whole stream from `in_handle` (at its start) into `out_handle`;
// 0 on success, -1 when the CRC of the output differs from the entry's and
// the user chose to skip. The output is cut at the entry's size.
int expand(Decompressor& d, Project& p, const FileDef& entry, int in_handle, int out_handle) {
    const LzwMemory memory{
        {reinterpret_cast<uint16_t*>(d.work_buf), lzw_table_words},
        {d.stack, lzw_table_entries},
        {d.out_buf, lz_buffer_size},
        {d.in_buf, lz_buffer_size},
        lzw_wide_table(d.wide),
    };
    TempInput input(in_handle);
    TargetOutput output(p, out_handle);
    LzwResult result = lzw_decode(memory, d.carry, input, output);
    switch (result.stop) {
    case LzwStop::end_code:
        return finish(p, output, {d.out_buf, result.tail}, entry);
    case LzwStop::input_ended:
        // A stream that runs out before its end code is damaged.
        return skip_damaged(p, entry.name);
    case LzwStop::string_too_long:
        break;
    }
    fatal("Stack overflow in expand()");
}

} // namespace

void expand_init(Decompressor& d) {
    if (expand_ready(d))
        fatal("lz_init: Diagnostic error, memory already allocated");
    d.work_buf = static_cast<uint8_t*>(
        s_calloc(lz_table_entries, 3, "expand_init: Unable to allocate work_buf"));
    d.stack =
        static_cast<uint8_t*>(s_calloc(lz_stack_slots, 2, "expand_init: Unable to allocate stack"));
    d.out_buf = static_cast<uint8_t*>(
        s_calloc(lz_buffer_size, 1, "expand_init: Unable to allocate out_buf"));
    d.in_buf = static_cast<uint8_t*>(
        s_calloc(lz_buffer_size, 1, "expand_init: Unable to allocate in_buf"));
}

void expand_free(Decompressor& d) {
    for (void* block : {static_cast<void*>(d.work_buf), static_cast<void*>(d.stack),
                        static_cast<void*>(d.out_buf), static_cast<void*>(d.in_buf)})
        if (block)
            dos_free(block);
    d = Decompressor{};
}

bool expand_ready(const Decompressor& d) {
    return d.work_buf != nullptr;
}

void decompress_file(Decompressor& d, Project& p, FileDef& entry) {
    if (!(entry.flags & FILE_DECOMPRESS) || entry.stored_size == 0 || (entry.flags & FILE_SKIPPED))
        return;

    char target[path_size], temp[path_size];
    target_path(p, entry, target, sizeof target);
    temp_path(p, entry, temp, sizeof temp);

    int in_handle;
    open_retry(in_handle, temp, "Unable to open temp input file \"%s\"", false);
    int out_handle = open_target(entry, target);

    if (expand(d, p, entry, in_handle, out_handle) != 0) {
        // A target made for the entry goes; one appended to keeps its old content.
        entry.flags |= FILE_SKIPPED;
        output_discard();
        dos_close(in_handle);
        dos_delete(temp);
        return;
    }
    s_set_ftime(out_handle, entry.ftime, target);
    close_retry(out_handle, target);
    output_handle(-1);
    close_retry(in_handle, temp);
    dos_delete(temp);
}
