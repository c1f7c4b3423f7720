// The copy pipeline: entries are read from the distribution disk into the
// RAM copy buffer, as many whole files as fit, and the buffer is written out
// (flushed) when it is nearly full, when a list of entries ends, or before
// the output moves to another working floppy.
#pragma once

#include "install/engine/copy_buffer.h"
#include "install/engine/diskid.h"
#include "install/engine/expand.h"

#include <cstdint>

struct Project;
struct DiskDef;
struct FileDef;

// The pipeline's state: the copy buffer and what is pending in it. A new
// record is the state at program start: nothing pending, no file open.
struct CopyState {
    CopyBuffer buffer;
    FileDef* pending = nullptr; // the first pending copy, none when nothing is pending
    int in_handle = -1;         // the open source (a library stays open from member to member)
    int out_handle = -1;        // the open output
    char cur_label[100] = {};   // the working floppy the buffered data belongs to
    WorkLabel work_label{};     // the working floppy the output drive should hold
    uint8_t* crc_buf = nullptr; // the read-back buffer, made on first use
    Decompressor expander{};    // the decompressor's buffers
};

// Reads one entry of `disk` into the copy buffer, flushing as needed.
void read_entry(CopyState& pipeline, Project& p, DiskDef& disk, FileDef& entry);
// Writes out the pending copies from `first`.
void flushram(CopyState& pipeline, Project& p, FileDef* first);
// Reads the open output back and checks its CRC (under @VERIFY).
void crc_ok(CopyState& pipeline, FileDef& entry, int handle);
