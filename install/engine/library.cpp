#include "install/engine/library.h"

#include "install/dos.h"
#include "install/engine/copy.h"
#include "install/engine/diskid.h"
#include "install/engine/output.h"
#include "install/engine/paths.h"
#include "install/files/checked_io.h"
#include "install/plan/plan.h"
#include "install/screen/dialogs.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The name field is 20 bytes wide; names longer than the 14 characters of a
// DOS name are kept whole so that they can only match an entry of that very
// name, never one that happens to share their first 14 characters.
constexpr unsigned name_field = 20;

bool known_method(int method) {
    return method == 1 || method == 2 || method == 9;
}

// Walks the member headers of the open file from its start; `take(header,
// offset)` is given each member with a known method and its data's position,
// and returns true when the walk is over.
template <typename Take> void walk_headers(int handle, Take take) {
    uint32_t length = s_seek(handle, 0, DOS_SEEK_END);
    if (length == 0)
        fatal("This library file has a length of 0");
    s_seek(handle, 0, DOS_SEEK_SET);

    uint64_t pos = 0;
    for (;;) {
        LibHeader header{};
        h_read(handle, header);
        if (!known_method(header.method)) {
            // Bytes after the last member, or a damaged header.
            dos_free(header.name);
            break;
        }
        bool over = take(header, static_cast<uint32_t>(pos + lib_header_size));
        dos_free(header.name);
        if (over)
            break;
        // Counted in 64 bits: a damaged length near 4 GB must end the scan,
        // not wrap round and send the next seek backwards.
        uint64_t next = pos + lib_header_size + header.stored_size;
        if (next >= length)
            break;
        s_seek(handle, static_cast<int32_t>(header.stored_size), DOS_SEEK_CUR);
        pos = next;
    }
}

[[noreturn]] void not_found(const Project& project, const char* name, const char* lib_name) {
    fatal("File \"%s\" expected but not found in library: %c:\\%s", name, project.in_drive,
          lib_name);
}

// A compressed plain file is a library of itself alone: its header goes into
// the copy (a later header of its name counts), and the entries after it on
// the disk are none of its business.
void scan_single(const Project& project, FileCopy& copy, int handle) {
    const char* name = file_name(copy_entry(copy));
    bool found = false;
    walk_headers(handle, [&](const LibHeader& header, uint32_t offset) {
        if (strcasecmp(header.name, name) != 0)
            return false;
        copy.stored_size = header.stored_size;
        copy.size = header.size;
        copy.method = static_cast<uint8_t>(header.method);
        copy.stored_crc = header.stored_crc;
        copy.crc = header.crc;
        copy.ftime = header.ftime;
        if (header.method == 2)
            copy.flags |= FILE_DECOMPRESS;
        copy.offset = offset;
        found = true;
        return false;
    });
    if (!found)
        not_found(project, name, name);
}

} // namespace

void h_read(int handle, LibHeader& header) {
    char buffer[lib_header_size + 1] = {};
    // A header cut short by the end of the file is damaged, whatever its
    // first bytes say.
    bool whole = s_read(handle, buffer, lib_header_size) == static_cast<int>(lib_header_size);
    header = LibHeader{};
    header.name = static_cast<char*>(s_calloc(1, name_field + 1, "h_read"));
    unsigned long ftime = 0, stored_size = 0, size = 0;
    unsigned stored_crc = 0, crc = 0;
    int method = 0;
    // Every number has all its digits; a blank inside one shifts the rest, so
    // the method then fails and ends the scan as a damaged header does.
    std::sscanf(buffer, "%8lx%8lx%8lx%4x%4x%2d%20s", &ftime, &stored_size, &size, &stored_crc, &crc,
                &method, header.name);
    header.ftime = static_cast<uint32_t>(ftime);
    header.stored_size = static_cast<uint32_t>(stored_size);
    header.size = static_cast<uint32_t>(size);
    header.stored_crc = static_cast<uint16_t>(stored_crc);
    header.crc = static_cast<uint16_t>(crc);
    header.method = whole ? method : 0;
}

void lib_scan(const Project& project, FileDef* list, int handle, const char* lib_name) {
    walk_headers(handle, [&](const LibHeader& header, uint32_t offset) {
        for (FileDef* e = list; e; e = e->next) {
            MemberFacts* facts = member_facts(*e);
            if (!facts || strcasecmp(header.name, file_name(*e)) != 0)
                continue;
            facts->stored_size = header.stored_size;
            e->size = header.size;
            facts->method = static_cast<uint8_t>(header.method);
            facts->stored_crc = header.stored_crc;
            e->crc = header.crc;
            facts->ftime = header.ftime;
            if (header.method == 2)
                e->flags |= FILE_DECOMPRESS;
            facts->offset = offset;
            break;
        }
        return false;
    });
    for (FileDef* e = list; e; e = e->next)
        if (member_facts(*e) && member_facts(*e)->offset == 0)
            not_found(project, file_name(*e), lib_name);
}

int s_open_in(const Project& project, const DiskDef& disk, FileCopy& copy, int in_handle,
              MasterSeen& seen) {
    const FileDef& entry = copy_entry(copy);
    char path[260];
    PathText(path, sizeof path).put(project.in_drive).put(":\\").put(file_name(entry));
    check_master_disk(project, disk, seen);

    FileKind kind = file_kind(entry);
    int handle = in_handle;
    if (kind != KIND_MEMBER) {
        while ((handle = dos_open(path, DOS_READ, DOS_BINARY)) < 0) {
            if (const char* text = doserror_text(nullptr))
                wputs(alert_win, "%s", text);
            else
                wputs(alert_win, nullptr);
            wputs(alert_win, "Unable to open input file: %s", path);
            retry_abort(alert_win);
        }
    }

    switch (kind) {
    case KIND_PLAIN:
        if (copy.flags & FILE_DECOMPRESS) {
            scan_single(project, copy, handle);
            // The stream starts right after the one header. Seeking there
            // keeps bytes after the member (padding added when the file was
            // copied about) from being read as the stream's start.
            s_seek(handle, static_cast<int32_t>(copy.offset), DOS_SEEK_SET);
            break;
        }
        while ((copy.ftime = get_ftime(handle)) == 0) {
            if (const char* text = doserror_text(nullptr))
                wputs(alert_win, "%s", text);
            wputs(alert_win, "WARNING: Unable to read file date/time information: %s", path);
            retry_abort(alert_win);
        }
        copy.size = copy.stored_size = s_seek(handle, 0, DOS_SEEK_END);
        s_seek(handle, 0, DOS_SEEK_SET);
        copy.offset = 0;
        break;
    case KIND_LIBRARY:
        lib_scan(project, entry.members, handle, file_name(entry));
        break;
    case KIND_MEMBER:
        s_seek(handle, static_cast<int32_t>(copy.offset), DOS_SEEK_SET);
        break;
    default:
        fatal("Diagnostic error: s_open_in 1");
    }
    return handle;
}
