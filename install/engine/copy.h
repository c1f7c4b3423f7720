// The copy pipeline: entries are read from the distribution disk into the
// RAM copy buffer, as many whole files as fit, and the buffer is written out
// (flushed) when it is nearly full, when a list of entries ends, or before
// the output moves to another working floppy.
#pragma once

#include "install/engine/copy_buffer.h"
#include "install/engine/diskid.h"
#include "install/engine/expand.h"

#include <cstdint>

#include "install/plan/plan.h"

// One entry on its way through the copy buffer: what the install pass learns
// of the source and how far the copy has come. A block of the DOS heap of its
// own, freed when the copy is written; one size in every build.
struct FileCopy {
    PlanRef<FileDef> entry; // the plan's entry
    uint32_t ftime;         // DOS date (high 16 bits) and time (low 16 bits)
    uint32_t size;          // installed (expanded) size
    uint32_t stored_size;   // bytes to read from the source
    uint32_t offset;        // position of the data in its source file
    uint32_t written;       // bytes written to the output so far
    uint32_t read;          // bytes read from the source so far
    uint32_t buf_at;        // 1 + where its unwritten data starts in the copy buffer; 0: none
    uint16_t crc;           // CRC-16 of the installed bytes
    uint16_t stored_crc;    // CRC-16 of the stored bytes
    uint8_t method;         // storage method from a library header: 1, 2 or 9
    uint8_t flags; // the entry's, with FILE_DONE, FILE_SKIPPED and a member's FILE_DECOMPRESS
    union {
        FileCopy* next;     // the next pending copy
        uint64_t next_slot; // keeps the record's size the same in every build
    };
};
static_assert(sizeof(FileCopy) == 48);

inline const FileDef& copy_entry(const FileCopy& copy) {
    return *copy.entry;
}
inline FileKind file_kind(const FileCopy& copy) {
    return file_kind(copy_entry(copy));
}

// The pipeline's state: the copy buffer and what is pending in it. A new
// record is the state at program start: nothing pending, no file open.
struct CopyState {
    CopyBuffer buffer;
    FileCopy* pending = nullptr;  // the first pending copy, none when nothing is pending
    FileCopy* finished = nullptr; // a copy written out while it was read, freed with the next one
    int in_handle = -1;           // the open source (a library stays open from member to member)
    int out_handle = -1;          // the open output
    char cur_label[100] = {};     // the working floppy the buffered data belongs to
    WorkLabel work_label{};       // the working floppy the output drive should hold
    MasterSeen master_seen{};     // the distribution disk last found in the input drive
    uint8_t* crc_buf = nullptr;   // the read-back buffer of @VERIFY
    Decompressor expander{};      // the decompressor's buffers
};

// Starts `copy` as a copy of `entry`: its flags, sizes and CRCs, and a
// member's header facts; nothing read or written.
void copy_start(FileCopy& copy, FileDef& entry);
// Makes the copy buffer; under @VERIFY the read-back buffer first, so that
// the copy buffer leaves room for it.
void copy_init(CopyState& pipeline, const Project& p);
// Reads one entry of `disk` into the copy buffer, flushing as needed.
void read_entry(CopyState& pipeline, Project& p, DiskDef& disk, FileDef& entry);
// Writes out the pending copies from `first`.
void flushram(CopyState& pipeline, Project& p, FileCopy* first);
// Reads the open output back and checks its CRC (under @VERIFY).
void crc_ok(CopyState& pipeline, FileCopy& copy, int handle);
