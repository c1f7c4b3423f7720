#include "install/engine/expand.h"

#include "install/dos.h"
#include "install/engine/copy.h"
#include "install/engine/crc16.h"
#include "install/engine/lzw.h"
#include "install/engine/output.h"          // temp_path, s_set_ftime
#include "install/engine/output_progress.h" // the output in progress
#include "install/engine/target.h"          // target_path
#include "install/files/checked_io.h"       // s_seek, drive_free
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

// The decoder's output: each block is written to the target and carried
// into the CRC. Nothing is written past the entry's stated size: a stream
// that expands further is damaged, and the output then asks for no more
// input, so that the decoder stops.
class TargetOutput final : public LzwOutput {
  public:
    TargetOutput(Project& p, int handle, uint32_t size)
        : project_(p), handle_(handle), size_(size) {}
    void block(std::span<const uint8_t> bytes) override {
        if (overflowed)
            return;
        size_t count = bytes.size();
        if (count > size_ - total) {
            count = size_ - total;
            overflowed = true;
        }
        auto n = static_cast<unsigned>(count);
        lz_write(project_, handle_, bytes.data(), n);
        total += n;
        crc = crc16(crc, bytes.data(), n);
    }

    uint32_t total = 0;      // bytes written
    uint16_t crc = 0xFFFF;   // of the bytes written
    bool overflowed = false; // the stream went past the stated size

  private:
    Project& project_;
    int handle_;
    uint32_t size_;
};

// The decoder's input: reads of TEMP.$$$, until the output has been given
// more than the entry's size. A read DOS fails is asked about (Retry or
// Abort) like any other: the bytes on the disk are not damaged by it.
class TempInput final : public LzwInput {
  public:
    TempInput(int handle, const TargetOutput& output) : handle_(handle), output_(output) {}
    size_t read(std::span<uint8_t> into) override {
        if (ended_ || output_.overflowed)
            return 0;
        auto n =
            static_cast<size_t>(s_read(handle_, into.data(), static_cast<unsigned>(into.size())));
        // Bytes after a short read cannot join the stream: the file ended.
        ended_ = n < into.size();
        return n;
    }

  private:
    int handle_;
    const TargetOutput& output_;
    bool ended_ = false;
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
    tty_line("      Skipping: ", name);
    return -1;
}

// Writes the last block and compares the CRC; a stream that expanded past
// the entry's size is damaged.
int finish(Project& p, TargetOutput& output, std::span<const uint8_t> tail, const FileCopy& entry) {
    if (!tail.empty())
        output.block(tail);
    if (!output.overflowed && output.crc == entry.crc)
        return 0;
    return skip_damaged(p, file_name(copy_entry(entry)));
}

// Opens (or creates) `path` until it succeeds; a failure names `shown`.
void open_retry(int& handle, const char* path, const char* shown, const char* message,
                bool create) {
    for (;;) {
        handle = create ? dos_create(path, DOS_BINARY) : dos_open(path, DOS_READ, DOS_BINARY);
        if (handle >= 0)
            return;
        dos_error_line(alert_win);
        wputs(alert_win, message, shown);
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

// Decodes the whole stream from `in_handle` (at its start) into `out_handle`;
// 0 on success, -1 when the CRC of the output differs from the entry's and
// the user chose to skip. The output is cut at the entry's size.
int expand(Decompressor& d, Project& p, const FileCopy& entry, int in_handle, int out_handle) {
    const LzwMemory memory{
        {reinterpret_cast<uint16_t*>(d.work_buf), lzw_table_words},
        {d.stack, lzw_table_entries},
        {d.out_buf, lz_buffer_size},
        {d.in_buf, lz_buffer_size},
        lzw_wide_table(d.wide),
    };
    TargetOutput output(p, out_handle, entry.size);
    TempInput input(in_handle, output);
    LzwResult result = lzw_decode(memory, d.carry, input, output);
    if (output.overflowed)
        return skip_damaged(p, file_name(copy_entry(entry)));
    switch (result.stop) {
    case LzwStop::end_code:
        return finish(p, output, {d.out_buf, result.tail}, entry);
    case LzwStop::input_ended:
        // A stream that runs out before its end code, or that was stopped
        // at the entry's size, is damaged.
        return skip_damaged(p, file_name(copy_entry(entry)));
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

void decompress_file(Decompressor& d, Project& p, FileCopy& entry) {
    if (!(entry.flags & FILE_DECOMPRESS) || entry.stored_size == 0 || (entry.flags & FILE_SKIPPED))
        return;

    char temp[path_size];
    temp_path(p, copy_entry(entry), temp, sizeof temp);

    int in_handle;
    open_retry(in_handle, temp, temp, "Unable to open temp input file \"%s\"", false);
    temporary_made(temp, in_handle);
    // The expansion goes to the entry's staging file (starting from a copy of
    // the target when it appends), which the pipeline gives the target's name
    // once it is checked.
    char target[path_size], staging[path_size];
    target_path(p, copy_entry(entry), target, sizeof target);
    staging_path(p, copy_entry(entry), staging, sizeof staging);
    int out_handle;
    open_retry(out_handle, staging, target, "Unable to open output file \"%s\"", true);
    output_begun(staging, out_handle, false, 0);
    if (entry.flags & FILE_APPEND) {
        restore_stopped_append(p, copy_entry(entry));
        if (file_exists(target))
            copy_target_into(p, target, out_handle);
    }

    if (expand(d, p, entry, in_handle, out_handle) != 0) {
        // The staging file goes; the target keeps what it held.
        entry.flags |= FILE_SKIPPED;
        output_discard();
    } else {
        s_set_ftime(out_handle, entry.ftime, target);
        close_retry(out_handle, staging);
        output_handle(-1);
    }
    close_retry(in_handle, temp);
    temporary_handle(temp, -1);
    s_delete_temporary(temp);
    temporary_gone(temp);
}
