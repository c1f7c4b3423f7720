/*
 * Takes a path apart by finding where its drive ends and its file part begins, and builds paths
 * piece by piece in a fixed buffer. split_path relies on its caller for large enough outputs,
 * while PathText stops at its limit.
 */
#include "install/engine/paths.h"

#include <cstring>

void split_path(const char* path, char* drive, char* dir, char* name, char* ext) {
    const char* rest = path;
    if (drive)
        drive[0] = '\0';
    if (path[0] && path[1] == ':') {
        if (drive) {
            drive[0] = path[0];
            drive[1] = '\0';
        }
        rest = path + 2;
    }

    const char* file = rest;
    for (const char* p = rest; *p; ++p)
        if (*p == '\\' || *p == '/')
            file = p + 1;

    if (dir) {
        size_t length = static_cast<size_t>(file - rest);
        char* out = dir;
        if (length > 0) {
            // "DIR\X" gains a leading backslash and becomes "\DIR\", one byte longer than the
            // source part.
            if (rest[0] != '\\' && rest[0] != '/')
                *out++ = '\\';
            std::memcpy(out, rest, length);
            out += length;
            if (out[-1] != '\\' && out[-1] != '/')
                *out++ = '\\';
        }
        *out = '\0';
    }

    const char* dot = std::strrchr(file, '.');
    size_t base = dot ? static_cast<size_t>(dot - file) : std::strlen(file);
    if (name) {
        std::memcpy(name, file, base);
        name[base] = '\0';
    }
    if (ext)
        std::strcpy(ext, dot ? dot + 1 : "");
}

// Size 0 leaves at_ null, which turns every put into a no-op.
PathText::PathText(char* out, size_t size)
    : at_(size ? out : nullptr), last_(out + (size ? size - 1 : 0)) {
    if (at_)
        *at_ = '\0';
}

PathText& PathText::put(char c) {
    if (at_ && at_ < last_) {
        *at_++ = c;
        *at_ = '\0';
    }
    return *this;
}

PathText& PathText::put(const char* text) {
    if (!at_)
        return *this;
    // Stopping at last_ keeps a byte for the zero: size 3 holds "C:".
    while (*text && at_ < last_)
        *at_++ = *text++;
    *at_ = '\0';
    return *this;
}
