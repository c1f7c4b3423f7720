// The install plan: what the compile pass makes of the script and the user's
// answers, and what the install pass, the boot-file editor and the finish
// pass carry out. Every record and text lives in the run's memory pool (see
// screen/pool.h) until the program ends.
//
// The records link to each other and to their texts through places in the
// pool, 32 bits wide, never through pointers: a record has one size in every
// build, so the PC model runs out of DOS memory where INSTALL.EXE does.
#pragma once

#include "install/screen/errors.h"
#include "install/screen/pool.h"
#include "install/screen/ui.h"

#include <cstddef>
#include <cstdint>

// A link or a text of the plan. It reads as the pointer it stands for and is
// set from one, which must point into the pool.
template <typename T> struct PlanRef {
    PoolRef at = 0;

    T* get() const { return static_cast<T*>(pool_at(ui().pool, at)); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    PlanRef& operator=(T* address) {
        at = pool_ref_of(ui().pool, address);
        return *this;
    }
};
static_assert(sizeof(PlanRef<char>) == 4);

using PlanText = PlanRef<char>;

struct OptionNode {
    uint16_t value; // option number chosen in a @GETOPTION block
    PlanRef<OptionNode> next;
};
static_assert(sizeof(OptionNode) == 8);

// Requested changes to AUTOEXEC.BAT (`autoexec`) or CONFIG.SYS (`config`).
struct BootChanges {
    PlanText paths[100];    // PATH entries, ended by the first empty slot
    uint8_t lastdrive;      // 'A'-'Z', 0 for none
    uint16_t files_count;   // 8-255, 0 for none
    uint16_t buffers_count; // 1-99, 0 for none
    PlanText devices[255];  // DEVICE lines
    PlanText verbatim[255]; // lines added as they stand, at most 254 used
    uint16_t mode;          // the last overwrite keyword token of the block
    uint16_t flags;         // BOOT_VERBOSE
};
static_assert(sizeof(BootChanges) == 2452);

enum : uint16_t { BOOT_VERBOSE = 0x01 };

// Bits of FileDef::flags (and of a pending copy's flags).
enum : uint8_t {
    FILE_APPEND = 0x01,     // append to the output instead of replacing it
    FILE_DECOMPRESS = 0x02, // the source is LZW-compressed
    FILE_CHECK_CRC = 0x04,  // the CRCs are known
    FILE_DONE = 0x08,       // install pass: the output is complete
    FILE_KIND = 0x30,       // bits 4-5: FileKind
    FILE_ABSOLUTE = 0x40,   // the output name holds drive and full path
    FILE_SKIPPED = 0x80,    // install pass: the user skipped the damaged entry
};

enum FileKind : uint8_t { KIND_PLAIN = 0, KIND_LIBRARY = 1, KIND_MEMBER = 2 };

// What a library's header says of a member, filled in when the install pass
// opens the library: only members carry it.
struct MemberFacts {
    uint32_t ftime;       // DOS date (high 16 bits) and time (low 16 bits)
    uint32_t stored_size; // bytes of the member in the library
    uint32_t offset;      // position of the member's data in the library
    uint16_t stored_crc;  // CRC-16 of the stored bytes
    uint8_t method;       // storage method: 1, 2 or 9
};
static_assert(sizeof(MemberFacts) == 16);

// One selected @FILE entry, one library, or one library member. In the pool
// the record is followed by a member's MemberFacts and then by the source
// name, upper case; what only a copy in progress needs is in the install
// pass's copy record.
struct FileDef {
    PlanText out_name;        // output path (see FILE_ABSOLUTE); none: the source name
    PlanText out_label;       // working floppy label, or none
    PlanRef<FileDef> members; // a library's first member
    PlanRef<FileDef> next;    // next entry of the disk, or next member
    uint32_t size;            // installed size: @SIZE, or a member's header
    uint16_t crc;             // CRC-16 of the installed bytes: @CRC, or a member's header
    uint8_t flags;
};
static_assert(sizeof(FileDef) == 24);

inline FileKind file_kind(const FileDef& f) {
    return static_cast<FileKind>((f.flags & FILE_KIND) >> 4);
}
inline void set_file_kind(FileDef& f, FileKind kind) {
    f.flags = static_cast<uint8_t>((f.flags & ~FILE_KIND) | (kind << 4));
}
// A member's header facts; none for other entries.
inline MemberFacts* member_facts(const FileDef& f) {
    if (file_kind(f) != KIND_MEMBER)
        return nullptr;
    return reinterpret_cast<MemberFacts*>(const_cast<FileDef*>(&f) + 1);
}
// The source name that follows the record.
inline char* file_name(const FileDef& f) {
    auto* end = reinterpret_cast<char*>(const_cast<FileDef*>(&f) + 1);
    return file_kind(f) == KIND_MEMBER ? end + sizeof(MemberFacts) : end;
}
// The output path as the script gave it, or the source name.
inline const char* file_out_name(const FileDef& f) {
    const char* out = f.out_name;
    return out ? out : file_name(f);
}

// One distribution disk.
struct DiskDef {
    PlanText label;
    PlanRef<FileDef> files;
    PlanRef<DiskDef> next;
};
static_assert(sizeof(DiskDef) == 12);

// Bits of Project::flags.
enum : uint8_t {
    PROJECT_REMOVABLE = 0x01, // the output disk is a floppy
    PROJECT_VERIFY = 0x02,    // read every written file back and compare
};

struct Project {
    PlanText name;    // @NAME, at most 30 characters
    PlanText version; // @VERSION
    char in_drive;    // distribution drive letter, 0 for none
    char out_drive;
    char out_drive2; // set by a second @GETOUTDRIVE block
    uint8_t flags;
    uint32_t disk_size; // total bytes of the output disk; 7FFFFFFFh after @REQUIRES @HARDDISK
    uint32_t disk_free; // free bytes when measured; 0 until then
    uint32_t space_required;
    PlanRef<OptionNode> options;
    PlanRef<BootChanges> autoexec;
    PlanRef<BootChanges> config;
    PlanText subdir; // begins and ends with a backslash
    PlanText groups; // selected group letters, upper case
    PlanRef<DiskDef> disks;
};
static_assert(sizeof(Project) == 48);

// A zero-filled record of the plan.
template <typename T> T* plan_new(const char* caller) {
    return static_cast<T*>(
        pool_at(ui().pool, s_pool_alloc(ui().pool, sizeof(T), alignof(T), caller)));
}
// A zero-filled entry of `kind` named `name` (a member with its facts).
FileDef* plan_new_file(const char* name, FileKind kind, const char* caller);
// A copy of `text` in the plan.
char* plan_strdup(const char* text, const char* caller);
// `text`, a block of the DOS heap, moved into the plan: the block is freed.
// None stays none.
char* plan_keep(char* text, const char* caller);
