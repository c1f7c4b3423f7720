// The decompressor: expands an entry's LZW code stream, which the copy
// pipeline has written to TEMP.$$$ in the target's directory, into the target
// file, checking the CRC-16 of the expanded bytes.
//
// The stream is a sequence of 9- to 13-bit codes packed least significant bit
// first: 0-255 literal bytes, 256 clear (forget the table, width back to 9),
// 257 end of data, 258-8191 table entries assigned in order.
#pragma once

#include <cstdint>

struct Project;
struct FileDef;

// Sizes of the decompressor's buffers; together they take 49010 bytes, which
// the decoder (lzw.h) uses as its table, block and input window.
inline constexpr unsigned lz_table_entries = 8202; // work_buf: 3 bytes each
inline constexpr unsigned lz_stack_slots = 4020;   // stack: 16-bit slots
inline constexpr unsigned lz_buffer_size = 8182;   // in_buf and out_buf

// Allocates work_buf, stack, out_buf and in_buf (in that order) and sets the
// initialised mark; the main flow calls it before the copy buffer is made.
// A second call without expand_free is fatal.
void expand_init();
// Frees the buffers that exist and clears the mark; the finish pass calls it
// before the closing block runs programs.
void expand_free();
// Forgets the buffers without freeing them and clears the mark: the state at
// program start, restored by the main flow's reset.
void expand_state_reset();
// Whether expand_init has run and expand_free has not.
bool expand_ready();

// Expands the complete compressed entry from its TEMP.$$$ into its target,
// gives the target the entry's date and time and deletes TEMP.$$$. When the
// user skips a damaged stream, sets `skipped` and leaves neither file. The
// copy pipeline calls it for a complete entry with `decompress` set.
void decompress_file(Project& p, FileDef& entry);
// Decodes the whole stream from `in_handle` (at its start) into `out_handle`;
// 0 on success, -1 when the CRC of the output differs from `expected_crc` and
// the user chose to skip. `name` is the entry's name for the messages; the
// output is cut at the size of the entry that decompress_file took.
int expand(Project& p, const char* name, int in_handle, int out_handle, uint16_t expected_crc);
