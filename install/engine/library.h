// Sources of the entries on the distribution disk: plain files, library files
// of members each behind a 54-byte text header, and compressed files stored
// as a library of one member.
#pragma once

#include <cstdint>

struct Project;
struct DiskDef;
struct FileDef;
struct FileCopy;
struct MasterSeen;

// A member header as it stands in the file: the fields in this order, no
// separators, numbers with all their digits.
constexpr unsigned lib_header_size = 54;
constexpr unsigned lib_name_size = 15; // a name string: 14 characters and the NUL

// One parsed member header.
struct LibHeader {
    uint32_t ftime;       // bytes 0-7, hex: DOS date high, time low
    uint32_t stored_size; // bytes 8-15, hex: data bytes after the header
    uint32_t size;        // bytes 16-23, hex: installed length
    uint16_t stored_crc;  // bytes 24-27, hex
    uint16_t crc;         // bytes 28-31, hex
    int method;           // bytes 32-33, decimal: 1 or 9 stored, 2 LZW; 0 when unreadable
    char* name;           // bytes 34-53, up to a blank or NUL; s_calloc'd, freed with dos_free
};

// Checks the entry's distribution disk (check_master_disk, with `seen`), then returns the
// handle to read its stored bytes from, positioned at the first of them, and
// fills its sizes, date, CRCs, offset and method from the file or its header.
// `in_handle` is the open input (-1 for none); for a member it must be the
// open library file, which is returned.
[[nodiscard]] int s_open_in(const Project& project, const DiskDef& disk, FileCopy& copy,
                            int in_handle, MasterSeen& seen);

// Reads every member header of the open file `handle` and fills the entries of
// `list` (linked by next, members) whose names they carry; an entry not found ends the
// program naming `lib_name`.
void lib_scan(const Project& project, FileDef* list, int handle, const char* lib_name);

// Reads the next header from `handle` into `header`; a short or damaged
// header leaves method 0.
void h_read(int handle, LibHeader& header);
