#include "install/engine/copy.h"

#include "install/dos.h"
#include "install/engine/copy_buffer.h"
#include "install/engine/crc16.h"
#include "install/engine/expand.h"
#include "install/engine/library.h"
#include "install/engine/output.h"
#include "install/engine/output_progress.h"
#include "install/engine/paths.h"
#include "install/engine/target.h"
#include "install/files/checked_io.h"
#include "install/plan/plan.h"
#include "install/screen/dialogs.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t read_chunk = 61440;  // 0xF000
constexpr uint32_t write_chunk = 30720; // 0x7800
// Both the size of the read-back buffer and the amount read into it at a time.
constexpr uint32_t verify_chunk = 5000;
// A read that cannot take the rest of a file stops this short of the end.
constexpr uint32_t tail_reserve = 10;

// Esc asks whether to end the installation; other keys are dropped.
void check_escape() {
    // Reading a key would wait for one, so the copy loops go on at once when none is there.
    if (!dos_key_waiting())
        return;
    uint8_t key = dos_read_key();
    // An extended key arrives as 0 and then its scan code. The second read removes the scan code,
    // which could otherwise be taken for a key of its own, even Esc.
    if (key == 0) {
        dos_read_key();
        return;
    }
    if (key != 0x1B)
        return;
    wputs(verify_win, "Abort the installation (Y/N)?");
    if (ask_yes_no(verify_win))
        terminate_install();
}

uint32_t buffer_size(CopyState& pipeline) {
    return static_cast<uint32_t>(pipeline.buffer.end - pipeline.buffer.start);
}
uint32_t buffer_tail(CopyState& pipeline) {
    return static_cast<uint32_t>(pipeline.buffer.end - pipeline.buffer.fill);
}
// True when less than a tenth of the buffer is free: with 100000 bytes, 10000 free is still enough
// and 9999 is not.
bool nearly_full(CopyState& pipeline) {
    return buffer_size(pipeline) / 10 > buffer_tail(pipeline);
}

// Every entry after `entry` in its list is a library file without members.
bool only_empty_libraries_follow(const FileDef& entry) {
    for (const FileDef* f = entry.next; f; f = f->next)
        if (file_kind(*f) != KIND_LIBRARY || f->members)
            return false;
    return true;
}

// Frees the pending copies, which are written, all but `current`: the copy
// being read stays pending when it is not complete, and stays alive until
// read_entry is done with it when it is.
void release_written(CopyState& pipeline, FileCopy* current) {
    for (FileCopy* copy = pipeline.pending; copy;) {
        FileCopy* next = copy->next;
        if (copy != current)
            dos_free(copy);
        copy = next;
    }
    pipeline.pending = nullptr;
    if (pipeline.finished && pipeline.finished != current) {
        dos_free(pipeline.finished);
        pipeline.finished = nullptr;
    }
    if (!current)
        return;
    current->next = nullptr;
    if (current->flags & FILE_DONE)
        pipeline.finished = current;
    else
        pipeline.pending = current;
}

void flush_and_reset(CopyState& pipeline, Project& p, FileCopy& copy) {
    flushram(pipeline, p, pipeline.pending);
    release_written(pipeline, &copy);
    if (!(copy.flags & FILE_DONE))
        copy.buf_at = 1;
    pipeline.buffer.fill = pipeline.buffer.start;
}

// Writes out everything pending and frees it.
void flush_all(CopyState& pipeline, Project& p) {
    flushram(pipeline, p, pipeline.pending);
    release_written(pipeline, nullptr);
    pipeline.buffer.fill = pipeline.buffer.start;
}

// Asks whether to skip a damaged entry; No ends the installation. What was
// written of it already goes: a target it made is deleted, one it appended to
// is cut back to its old length.
void skip_or_abort(CopyState& pipeline, FileCopy& copy) {
    if (!ask_yes_no(verify_win))
        terminate_install();
    copy.flags |= FILE_SKIPPED;
    if (copy.written > 0 || (copy.flags & FILE_DONE)) {
        output_discard();
        pipeline.out_handle = -1;
    }
    tty_line("      Skipping: ", file_name(copy_entry(copy)));
}

// A new pending copy of `entry`. When memory runs out, what is pending is
// written and freed first; only a copy that finds no room even then ends the
// installation.
FileCopy* make_copy(CopyState& pipeline, Project& p, FileDef& entry) {
    if (pipeline.finished) {
        dos_free(pipeline.finished);
        pipeline.finished = nullptr;
    }
    auto* copy = static_cast<FileCopy*>(dos_calloc(1, sizeof(FileCopy)));
    if (!copy && pipeline.pending)
        flush_all(pipeline, p);
    if (!copy)
        copy = static_cast<FileCopy*>(
            s_calloc(1, sizeof(FileCopy), pipeline.pending ? "copy 2" : "copy 1"));
    if (!pipeline.pending) {
        pipeline.pending = copy;
        pipeline.buffer.fill = pipeline.buffer.start;
    } else {
        FileCopy* last = pipeline.pending;
        while (last->next)
            last = last->next;
        last->next = copy;
    }
    copy_start(*copy, entry);
    return copy;
}

} // namespace

void copy_start(FileCopy& copy, FileDef& entry) {
    copy = FileCopy{};
    copy.entry = &entry;
    copy.flags = entry.flags;
    copy.size = copy.stored_size = entry.size;
    copy.crc = copy.stored_crc = entry.crc;
    if (const MemberFacts* facts = member_facts(entry)) {
        copy.ftime = facts->ftime;
        copy.stored_size = facts->stored_size;
        copy.offset = facts->offset;
        copy.stored_crc = facts->stored_crc;
        copy.method = facts->method;
    }
    copy.next = nullptr;
}

void copy_init(CopyState& pipeline, const Project& p) {
    if (p.flags & PROJECT_VERIFY)
        pipeline.crc_buf = static_cast<uint8_t*>(s_calloc(1, verify_chunk, "crc_ok"));
    pipeline.buffer = copy_buffer_init();
}

void read_entry(CopyState& pipeline, Project& p, DiskDef& disk, FileDef& entry) {
    // A new working floppy: what is buffered for the old one goes out first.
    if ((p.flags & PROJECT_REMOVABLE) && entry.out_label) {
        if (pipeline.pending && strcasecmp(entry.out_label, pipeline.cur_label) != 0) {
            flush_all(pipeline, p);
            std::snprintf(pipeline.cur_label, sizeof pipeline.cur_label, "%s",
                          entry.out_label.get());
        } else if (!pipeline.cur_label[0]) {
            std::snprintf(pipeline.cur_label, sizeof pipeline.cur_label, "%s",
                          entry.out_label.get());
        }
    }

    FileCopy& copy = *make_copy(pipeline, p, entry);
    const char* name = file_name(entry);
    if (file_kind(copy) == KIND_LIBRARY && !entry.members)
        return;
    pipeline.in_handle = s_open_in(p, disk, copy, pipeline.in_handle, pipeline.master_seen);
    if (file_kind(copy) == KIND_LIBRARY)
        return;

    copy.read = 0;
    copy.written = 0;
    if (copy.stored_size > 0)
        copy.buf_at = static_cast<uint32_t>(pipeline.buffer.fill - pipeline.buffer.start) + 1;

    char source[160];
    if (file_kind(copy) == KIND_MEMBER)
        PathText(source, sizeof source).put("Library File --> ").put(name);
    else
        PathText(source, sizeof source).put(p.in_drive).put(":\\").put(name);
    tty_line("       Reading: ", source);

    bool checking = (copy.flags & FILE_CHECK_CRC) || (p.flags & PROJECT_VERIFY);
    uint16_t crc = 0xFFFF;
    bool first_chunk = true;
    bool cut_short = false;
    while (copy.read < copy.stored_size) {
        check_escape();
        uint32_t rest = copy.stored_size - copy.read;
        uint32_t tail = buffer_tail(pipeline);
        if (tail < rest)
            rest = tail - tail_reserve;
        uint32_t chunk = rest < read_chunk ? rest : read_chunk;
        auto got = static_cast<uint32_t>(s_read(pipeline.in_handle, pipeline.buffer.fill, chunk));
        if (got < chunk) {
            // The source ends before the entry's size: it is damaged.
            cut_short = true;
            break;
        }
        if (checking) {
            if (first_chunk)
                tty_line("     Verifying: ", name);
            crc = crc16(crc, pipeline.buffer.fill, chunk);
        }
        first_chunk = false;
        pipeline.buffer.fill += chunk;
        copy.offset += chunk;
        copy.read += chunk;
        // The last chunk waits for the check of the source below, so that a
        // damaged entry is never written out whole.
        if (copy.read < copy.stored_size && nearly_full(pipeline))
            flush_and_reset(pipeline, p, copy);
    }

    if (file_kind(copy) != KIND_MEMBER || !entry.next) {
        s_close(pipeline.in_handle);
        pipeline.in_handle = -1;
    }

    if (cut_short || ((copy.flags & FILE_CHECK_CRC) && crc != copy.stored_crc)) {
        wputs(verify_win, "The file %c:%s has been damaged.", p.in_drive, name);
        wputs(verify_win, nullptr);
        wputs(verify_win, "You may either skip this file and attempt to install the remaining");
        wputs(verify_win, "files or abort the installation process.");
        wputs(verify_win, nullptr);
        wputs(verify_win, "Do you wish to skip this file (Y/N)?");
        skip_or_abort(pipeline, copy);
    }

    if (!entry.next || only_empty_libraries_follow(entry) || nearly_full(pipeline))
        flush_and_reset(pipeline, p, copy);
}

void flushram(CopyState& pipeline, Project& p, FileCopy* first) {
    for (FileCopy* copy = first; copy; copy = copy->next) {
        if (!copy->buf_at && !(copy->flags & FILE_SKIPPED) && copy->stored_size != 0)
            break;
        check_escape();
        if ((copy->flags & (FILE_DONE | FILE_SKIPPED)) || file_kind(*copy) == KIND_LIBRARY) {
            if (pipeline.out_handle >= 0) {
                s_close(pipeline.out_handle);
                pipeline.out_handle = -1;
            }
            continue;
        }

        const FileDef& entry = copy_entry(*copy);
        // The target's name is for the progress lines and the reports only:
        // a flush in the middle of a file has no use for it.
        char target[256];
        auto name_target = [&] { target_path(p, entry, target, sizeof target); };
        if (copy->written == 0 || pipeline.out_handle < 0) {
            pipeline.out_handle = open_output(p, *copy, pipeline.work_label);
            if (copy->written == 0) {
                name_target();
                tty_line("       Writing: ", target);
            } else {
                output_handle(pipeline.out_handle);
            }
        }

        uint8_t* data = pipeline.buffer.start + (copy->buf_at - 1);
        uint32_t rest = copy->read - copy->written;
        for (uint32_t n = rest / write_chunk; n > 0; --n) {
            check_escape();
            s_write(p.out_drive, data, write_chunk, pipeline.out_handle);
            copy->written += write_chunk;
            data += write_chunk;
        }
        rest = copy->read - copy->written;
        if (rest > write_chunk)
            fatal("Internal error in flushram");
        if (rest > 0)
            s_write(p.out_drive, data, rest, pipeline.out_handle);
        copy->written += rest;
        copy->buf_at = 0;

        if (copy->written < copy->stored_size) {
            // Only the last copy can be incomplete. With one drive for input
            // and output no file stays open on a disk that is taken out.
            if (p.out_drive == p.in_drive) {
                s_close(pipeline.out_handle);
                pipeline.out_handle = -1;
                output_parked();
            }
            break;
        }

        copy->flags |= FILE_DONE;
        name_target();
        s_set_ftime(pipeline.out_handle, copy->ftime, target);
        s_close(pipeline.out_handle);
        pipeline.out_handle = -1;
        output_handle(-1);
        if (copy->flags & FILE_DECOMPRESS) {
            tty_line(" Decompressing: ", target);
            decompress_file(pipeline.expander, p, *copy);
        }
        // The staging file is read back before it takes the target's name, so
        // that a damaged copy never replaces what the target held.
        if ((p.flags & PROJECT_VERIFY) && !(copy->flags & FILE_SKIPPED)) {
            char staging[256];
            staging_path(p, copy_entry(*copy), staging, sizeof staging);
            int handle;
            while ((handle = dos_open(staging, DOS_READ, DOS_BINARY)) < 0) {
                if (const char* text = doserror_text(nullptr))
                    wputs(alert_win, "%s", text);
                wputs(alert_win, "Unable to reopen file \"%s\" for write verification", target);
                retry_abort(alert_win);
            }
            tty_line("     Verifying: ", target);
            crc_ok(pipeline, *copy, handle);
            s_close(handle);
        }
        if (!(copy->flags & FILE_SKIPPED) &&
            !(copy->flags & FILE_DECOMPRESS && copy->stored_size == 0))
            place_output(p, copy_entry(*copy));
        output_done();
    }
}

void crc_ok(CopyState& pipeline, FileCopy& entry, int handle) {
    uint32_t position = s_seek(handle, 0, DOS_SEEK_CUR);
    if (!pipeline.crc_buf)
        pipeline.crc_buf = static_cast<uint8_t*>(s_calloc(1, verify_chunk, "crc_ok"));
    if (entry.stored_size == 0)
        return;

    // The read-back of a compressed entry runs on the expanded target, so it
    // reads the installed size and compares with the installed CRC.
    bool expanded = entry.flags & FILE_DECOMPRESS;
    uint32_t length = expanded ? entry.size : entry.stored_size;
    // An appended entry's bytes are the last ones of its target.
    if (entry.flags & FILE_APPEND) {
        uint32_t end = s_seek(handle, 0, DOS_SEEK_END);
        s_seek(handle, static_cast<int32_t>(end >= length ? end - length : 0), DOS_SEEK_SET);
    }
    uint16_t crc = 0xFFFF;
    bool whole = true;
    for (uint32_t checked = 0; checked < length;) {
        uint32_t want = length - checked < verify_chunk ? length - checked : verify_chunk;
        auto got = static_cast<uint32_t>(s_read(handle, pipeline.crc_buf, want));
        crc = crc16(crc, pipeline.crc_buf, got);
        checked += got;
        if (got < want) {
            whole = false; // the target is shorter than the entry
            break;
        }
    }

    bool member = file_kind(entry) == KIND_MEMBER;
    if (!(entry.flags & FILE_CHECK_CRC) && !member && !expanded)
        entry.crc = entry.stored_crc = crc;
    s_seek(handle, static_cast<int32_t>(position), DOS_SEEK_SET);

    uint16_t expected = member && !expanded ? entry.stored_crc : entry.crc;
    if (!whole || crc != expected) {
        wputs(verify_win, "File damage has been detected.  You may either skip this file and");
        wputs(verify_win, "attempt to install the remaining files or abort the installation.");
        wputs(verify_win, nullptr);
        wputs(verify_win, "Do you wish to skip this file (Y/N)?");
        skip_or_abort(pipeline, entry);
    }
}
