// The copy pipeline: entries are read from the distribution disk into the
// RAM copy buffer, as many whole files as fit, and the buffer is written out
// (flushed) when it is nearly full, when a list of entries ends, or before
// the output moves to another working floppy.
#pragma once

#include <cstdint>

struct Project;
struct DiskDef;
struct FileDef;

// The pipeline's state besides the copy buffer itself.
struct CopyState {
    FileDef* pending;    // the first pending copy, none when nothing is pending
    int in_handle;       // the open source (a library stays open from member to member)
    int out_handle;      // the open output
    char cur_label[100]; // the working floppy the buffered data belongs to
    uint8_t* crc_buf;    // the read-back buffer, made on first use
};
extern CopyState copy_state;

// The state at program start: nothing pending, no file open.
void copy_reset();

// Reads one entry of `disk` into the copy buffer, flushing as needed.
void read_entry(Project& p, DiskDef& disk, FileDef& entry);
// Writes out the pending copies from `first`.
void flushram(Project& p, FileDef* first);
// Reads the open output back and checks its CRC (under @VERIFY).
void crc_ok(FileDef& entry, int handle);
