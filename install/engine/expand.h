// The decompressor: expands an entry's LZW code stream, which the copy
// pipeline has written to TEMP.$$$ in the target's directory, into the target
// file, checking the CRC-16 of the expanded bytes.
//
// The stream is a sequence of 9- to 13-bit codes packed least significant bit
// first: 0-255 literal bytes, 256 clear (forget the table, width back to 9),
// 257 end of data, 258-8191 table entries assigned in order.
#pragma once

#include "install/engine/lzw.h" // LzwCarry

#include <cstdint>
#include <vector>

struct Project;
struct FileCopy;

// Sizes of the decompressor's buffers; together they take 49010 bytes, which
// the decoder (lzw.h) uses as its table, block and input window.
inline constexpr unsigned lz_table_entries = 8202; // work_buf: 3 bytes each
inline constexpr unsigned lz_stack_slots = 4020;   // stack: 16-bit slots
inline constexpr unsigned lz_buffer_size = 8182;   // in_buf and out_buf

// The decompressor's buffers in DOS memory, and what one stream leaves for
// the next. A new record has no buffers.
struct Decompressor {
    uint8_t* work_buf = nullptr;
    uint8_t* stack = nullptr;
    uint8_t* out_buf = nullptr;
    uint8_t* in_buf = nullptr;
    LzwCarry carry{};
    std::vector<LzwWideTable> wide; // the hosted build's wide table, made on first use
};

// Allocates work_buf, stack, out_buf and in_buf (in that order); the main
// flow calls it before the copy buffer is made. A second call without
// expand_free is fatal.
void expand_init(Decompressor& d);
// Frees the buffers that exist; the finish pass calls it before the closing
// block runs programs.
void expand_free(Decompressor& d);
// Whether expand_init has run and expand_free has not.
bool expand_ready(const Decompressor& d);

// Expands the complete compressed entry from its TEMP.$$$ into its target,
// gives the target the entry's date and time and deletes TEMP.$$$. The target
// is the output in progress (errors.h) from its opening on; the caller ends
// that once it has checked it. When the user skips a damaged stream, sets
// `skipped` and leaves no TEMP.$$$, and no target unless it was appended to,
// which keeps its old content. The copy pipeline calls it for a complete
// entry with `decompress` set.
void decompress_file(Decompressor& d, Project& p, FileCopy& entry);
