// The install plan: what the compile pass makes of the script and the user's
// answers, and what the install pass, the boot-file editor and the finish
// pass carry out. Every record and text is allocated zero-filled and lives
// until the program ends.
#pragma once

#include <cstddef>
#include <cstdint>

struct OptionNode {
    uint16_t value; // option number chosen in a @GETOPTION block
    OptionNode* next;
};

// Requested changes to AUTOEXEC.BAT (`autoexec`) or CONFIG.SYS (`config`).
struct BootChanges {
    char* paths[100];       // PATH entries, ended by the first empty slot
    uint8_t lastdrive;      // 'A'-'Z', 0 for none
    uint16_t files_count;   // 8-255, 0 for none
    uint16_t buffers_count; // 1-99, 0 for none
    char* devices[255];     // DEVICE lines
    char* verbatim[255];    // lines added as they stand, at most 254 used
    uint16_t mode;          // the last overwrite keyword token of the block
    uint16_t flags;         // BOOT_VERBOSE
};

enum : uint16_t { BOOT_VERBOSE = 0x01 };

// Bits of FileDef::flags.
enum : uint8_t {
    FILE_APPEND = 0x01,     // append to the output instead of replacing it
    FILE_DECOMPRESS = 0x02, // the source is LZW-compressed
    FILE_CHECK_CRC = 0x04,  // the CRCs are known
    FILE_DONE = 0x08,       // install pass: the output is complete
    FILE_KIND = 0x30,       // bits 4-5: FileKind
    FILE_ABSOLUTE = 0x40,   // out_name holds drive and full path
    FILE_SKIPPED = 0x80,    // install pass: the user skipped the damaged entry
};

enum FileKind : uint8_t { KIND_PLAIN = 0, KIND_LIBRARY = 1, KIND_MEMBER = 2 };

// One selected @FILE entry, one library, or one library member. The install
// pass copies whole records into its pending list: a plain value whose only
// pointers are texts and links.
struct FileDef {
    char* name;           // source name, upper case
    uint32_t ftime;       // DOS date (high 16 bits) and time (low 16 bits)
    uint32_t size;        // installed (expanded) size
    uint32_t stored_size; // bytes to read from the source
    uint32_t offset;      // position of the data in its source file
    uint32_t written;     // bytes written to the output so far
    uint32_t read;        // bytes read from the source so far
    uint16_t crc;         // CRC-16 of the installed bytes
    uint16_t stored_crc;  // CRC-16 of the stored bytes
    char* out_label;      // working floppy label, or none
    char* out_name;       // output path (see FILE_ABSOLUTE)
    uint8_t method;       // storage method from a library header: 1, 2 or 9
    uint8_t flags;
    uint8_t* buf_data; // this file's unwritten data in the copy buffer
    FileDef* members;  // a library's first member
    FileDef* next;     // next entry of the disk, or next member
};

inline FileKind file_kind(const FileDef& f) {
    return static_cast<FileKind>((f.flags & FILE_KIND) >> 4);
}
inline void set_file_kind(FileDef& f, FileKind kind) {
    f.flags = static_cast<uint8_t>((f.flags & ~FILE_KIND) | (kind << 4));
}

// One distribution disk.
struct DiskDef {
    char* label;
    FileDef* files;
    DiskDef* next;
};

// Bits of Project::flags.
enum : uint8_t {
    PROJECT_REMOVABLE = 0x01, // the output disk is a floppy
    PROJECT_VERIFY = 0x02,    // read every written file back and compare
};

struct Project {
    char* name;    // @NAME, at most 30 characters
    char* version; // @VERSION
    char in_drive; // distribution drive letter, 0 for none
    char out_drive;
    char out_drive2; // set by a second @GETOUTDRIVE block
    uint8_t flags;
    uint32_t disk_size; // total bytes of the output disk; 7FFFFFFFh after @REQUIRES @HARDDISK
    uint32_t disk_free; // free bytes when measured; 0 until then
    uint32_t space_required;
    OptionNode* options;
    BootChanges* autoexec;
    BootChanges* config;
    char* subdir; // begins and ends with a backslash
    char* groups; // selected group letters, upper case
    DiskDef* disks;
};

// A zero-filled record of the plan.
template <typename T> T* plan_new(const char* caller);
// A heap copy of `text` for the plan.
char* plan_strdup(const char* text, const char* caller);

#include "install/screen/errors.h"

template <typename T> T* plan_new(const char* caller) {
    return static_cast<T*>(s_calloc(1, sizeof(T), caller));
}
