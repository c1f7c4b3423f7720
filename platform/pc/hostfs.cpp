#include "platform/pc/hostfs.h"

#include "platform/pc/dosname.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace pc::hostfs {

namespace {

// Changes ASCII letters only, whatever the locale; bytes from 0x80 up stay as they are.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// openat2 with RESOLVE_BENEATH: follows links only while they stay below
// root_fd. Kernels without it (ENOSYS) make every link an error. A ".." in a
// link fails with EAGAIN when any rename or mount on the host races the
// lookup, so such a lookup is simply tried again.
int openat_beneath(int root_fd, const std::string& relative, int flags, unsigned mode) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags) | O_CLOEXEC;
    // openat2 refuses a mode without O_CREAT, where openat would ignore it.
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd;
    int tries = 100; // a host that renames without pause gets an I/O error
    do {
        fd = syscall(SYS_openat2, root_fd, relative.empty() ? "." : relative.c_str(), &how,
                     sizeof how);
    } while (fd < 0 && errno == EAGAIN && --tries > 0);
    if (fd < 0 && errno == ENOSYS)
        errno = ELOOP;
    return static_cast<int>(fd);
}

} // namespace

Device device_name(const std::string& component) {
    // The part before the first dot, in upper case: at most 6 characters
    // ("CLOCK$") can name a device.
    std::string_view base(component);
    base = base.substr(0, base.find('.'));
    if (base.size() < 3 || base.size() > 6)
        return Device::None;
    char name[7] = {};
    for (size_t i = 0; i < base.size(); ++i)
        name[i] =
            base[i] >= 'a' && base[i] <= 'z' ? static_cast<char>(base[i] - 'a' + 'A') : base[i];
    const std::string_view upper_base(name, base.size());
    if (upper_base == "NUL")
        return Device::Nul;
    if (upper_base == "CON")
        return Device::Con;
    if (upper_base == "CLOCK$")
        return Device::Clock;
    bool numbered = upper_base.size() == 4 && upper_base[3] >= '1' && upper_base[3] <= '9';
    if (upper_base == "AUX" || (numbered && upper_base.substr(0, 3) == "COM"))
        return Device::Aux;
    if (upper_base == "PRN" || (numbered && upper_base.substr(0, 3) == "LPT"))
        return Device::Prn;
    return Device::None;
}

bool split_dos_path(std::string_view cwd, std::string_view path, std::vector<std::string>& out) {
    out.clear();
    out.reserve(8); // one allocation for the usual depth of a DOS path
    // The components of `text` onto `out`, each ".." taking one back.
    auto add = [&out](std::string_view text) {
        size_t i = 0;
        while (i <= text.size()) {
            size_t end = i;
            while (end < text.size() && text[end] != '\\' && text[end] != '/')
                ++end;
            std::string_view part = text.substr(i, end - i);
            i = end + 1;
            if (part.empty() || part == ".")
                continue;
            if (part == "..") {
                if (!out.empty())
                    out.pop_back();
                continue;
            }
            // "..." and the like are no names in DOS; the others are cut to 8.3.
            if (part.find_first_not_of('.') == std::string_view::npos)
                return false;
            if (!dos_name_part(part, out.emplace_back())) {
                out.pop_back();
                return false;
            }
        }
        return true;
    };
    bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    return (absolute || add(cwd)) && add(path);
}

bool NameIndex::stamp_of(int dir_fd, const struct stat* dir_now, Stamp& out) {
    struct stat st {};
    if (dir_now)
        st = *dir_now;
    else if (fstat(dir_fd, &st) != 0)
        return false;
    out = Stamp{st.st_dev,          st.st_ino,         st.st_mtim.tv_sec,
                st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    return true;
}

NameIndex::Folder* NameIndex::current(int dir_fd, const struct stat* dir_now) {
    Stamp stamp;
    if (!stamp_of(dir_fd, dir_now, stamp))
        return nullptr;
    Folder& folder = folders_[{stamp.device, stamp.inode}];
    if (folder.stamp == stamp && stamp.inode != 0)
        return &folder;
    folder.names.clear();
    folder.stamp = Stamp{};
    int fd = dup(dir_fd);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    rewinddir(dir);
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        folder.names[upper(entry->d_name)].push_back(entry->d_name);
    }
    closedir(dir);
    folder.stamp = stamp;
    return &folder;
}

std::string NameIndex::find(int dir_fd, const std::string& name, const struct stat* dir_now) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The stat given is of before the first attempt only.
        Folder* folder = current(dir_fd, attempt == 0 ? dir_now : nullptr);
        if (!folder) {
            // No index to be had: the name as given, if it is there.
            struct stat st {};
            return fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? name : "";
        }
        // An index as new as the folder's stamp answers for the folder: a
        // name it lacks is not there (the caller that makes such a name
        // makes it exclusively), one it holds is checked by the call that
        // uses it.
        auto it = folder->names.find(upper(name));
        if (it == folder->names.end() || it->second.empty())
            return {};
        const std::vector<std::string>& same = it->second;
        if (std::find(same.begin(), same.end(), name) != same.end())
            return name;
        // Another spelling: the first in the folder's order, as long as it
        // is still there.
        struct stat st {};
        if (fstatat(dir_fd, same.front().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return same.front();
        // Gone although the stamp did not move: read the folder again.
        folder->stamp = Stamp{};
    }
    return {};
}

void NameIndex::forget(int dir_fd) {
    Stamp stamp;
    if (!stamp_of(dir_fd, nullptr, stamp))
        return;
    auto it = folders_.find({stamp.device, stamp.inode});
    if (it != folders_.end())
        it->second.stamp = Stamp{};
}

NameIndex::Edit NameIndex::begin_edit(int dir_fd, const struct stat* dir_now) {
    Stamp stamp;
    Edit edit{dir_fd, false};
    if (stamp_of(dir_fd, dir_now, stamp)) {
        auto it = folders_.find({stamp.device, stamp.inode});
        edit.fresh = it != folders_.end() && it->second.stamp == stamp;
    }
    return edit;
}

void NameIndex::end_edit(const Edit& edit, const std::string& added, const std::string& removed) {
    Stamp stamp;
    if (!stamp_of(edit.dir_fd, nullptr, stamp))
        return;
    auto it = folders_.find({stamp.device, stamp.inode});
    if (it == folders_.end())
        return;
    Folder& folder = it->second;
    if (!edit.fresh) {
        // Someone else changed the folder too: read it again when needed.
        folder.stamp = Stamp{};
        return;
    }
    if (!removed.empty()) {
        auto key = folder.names.find(upper(removed));
        if (key != folder.names.end())
            std::erase(key->second, removed);
    }
    if (!added.empty()) {
        auto& same = folder.names[upper(added)];
        if (std::find(same.begin(), same.end(), added) == same.end())
            same.push_back(added);
    }
    folder.stamp = stamp;
}

std::string join(const std::vector<std::string>& components) {
    std::string out;
    for (const auto& c : components) {
        if (!out.empty())
            out += '/';
        out += c;
    }
    return out;
}

namespace {

// Opens the folder components[i] in `dir_fd`, the folder of components[0..i)
// below `root_fd`, writing its real-case name back. `linked` tells that it
// was reached through a link. An fd, or -1 with errno.
int open_level(NameIndex& names, int root_fd, int dir_fd, std::vector<std::string>& components,
               size_t i, bool& linked) {
    linked = false;
    std::string real = names.find(dir_fd, components[i]);
    if (real.empty()) {
        errno = ENOENT;
        return -1;
    }
    components[i] = real;
    int next = openat(dir_fd, real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        // A link (O_NOFOLLOW with O_DIRECTORY reports it as ENOTDIR):
        // allowed only while it resolves inside the root.
        std::vector<std::string> prefix(components.begin(), components.begin() + i + 1);
        next = openat_beneath(root_fd, join(prefix), O_RDONLY | O_DIRECTORY, 0);
        linked = true;
    }
    return next;
}

} // namespace

int open_directory(NameIndex& names, int root_fd, std::vector<std::string>& components) {
    int fd = fcntl(root_fd, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; fd >= 0 && i < components.size(); ++i) {
        bool linked = false;
        int next = open_level(names, root_fd, fd, components, i, linked);
        int error = errno;
        close(fd);
        fd = next;
        errno = error;
    }
    return fd;
}

OpenFolder::~OpenFolder() {
    if (fd >= 0)
        close(fd);
}

FolderHandle FolderCache::open(NameIndex& names, int root_fd, std::vector<std::string>& components,
                               struct stat* folder_now) {
    struct stat unused {};
    struct stat& now = folder_now ? *folder_now : unused;
    now.st_ino = 0;
    if (!root_) {
        int fd = fcntl(root_fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return {};
        root_ = std::make_shared<const OpenFolder>(fd);
    }
    FolderHandle folder = root_;
    std::string key;
    bool cacheable = true; // nothing on the way so far was reached through a link
    for (size_t i = 0; i < components.size(); ++i) {
        key += '\\';
        key += upper(components[i]);
        if (cacheable) {
            auto it = folders_.find(key);
            if (it != folders_.end()) {
                // The name as given wins over its case variants, as in a
                // lookup; either way it must still be the folder opened.
                const Folder& known = it->second;
                struct stat st {};
                bool there =
                    fstatat(folder->fd, components[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
                if (!there && components[i] != known.real)
                    there = fstatat(folder->fd, known.real.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
                if (there && S_ISDIR(st.st_mode) && st.st_dev == known.device &&
                    st.st_ino == known.inode) {
                    components[i] = known.real;
                    folder = known.folder;
                    now = st;
                    continue;
                }
                folders_.erase(it);
            }
        }
        now.st_ino = 0;
        bool linked = false;
        int next = open_level(names, root_fd, folder->fd, components, i, linked);
        if (next < 0)
            return {};
        auto opened = std::make_shared<const OpenFolder>(next);
        cacheable = cacheable && !linked;
        struct stat st {};
        if (cacheable && fstat(next, &st) == 0) {
            if (folders_.size() >= max_folders)
                folders_.clear(); // the folders in use stay open with their users
            folders_[key] = Folder{opened, components[i], st.st_dev, st.st_ino};
            now = st;
        }
        folder = std::move(opened);
    }
    return folder;
}

int open_beneath(int root_fd, int dir_fd, const std::vector<std::string>& parent,
                 const std::string& name, int flags, unsigned mode) {
    // Never blocking: opening a FIFO waits for its other end, forever, where
    // DOS would have answered at once. Every caller refuses what is not a
    // plain file once it is open; for a plain file the flag changes nothing.
    flags |= O_NONBLOCK;
    int fd = openat(dir_fd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != ELOOP)
        return fd;
    // O_NOFOLLOW met a link (or a directory chain that needs one): resolve it
    // from the root, beneath it only.
    std::vector<std::string> path = parent;
    path.push_back(name);
    return openat_beneath(root_fd, join(path), flags, mode);
}

int rename_if_free(int from_dir, const std::string& from, int to_dir, const std::string& to) {
    if (renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the flag: the look and the rename are two calls.
    struct stat st {};
    if (fstatat(to_dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(from_dir, from.c_str(), to_dir, to.c_str());
}

void to_dos_time(std::time_t t, uint16_t& date, uint16_t& time) {
    std::tm tm{};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) {
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    // The year has seven bits, so 2107 is the last one; later times become its final two-second
    // step. Times before 1980 became 1 January 1980 above.
    if (tm.tm_year > 80 + 127) {
        tm.tm_year = 80 + 127;
        tm.tm_mon = 11;
        tm.tm_mday = 31;
        tm.tm_hour = 23;
        tm.tm_min = 59;
        tm.tm_sec = 58;
    }
    date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

std::time_t from_dos_time(uint16_t date, uint16_t time) {
    std::tm tm{};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    // The wall-clock time read as UTC, less the zone's offset at that moment.
    // mktime would look at the zone's file again on every call; localtime_r
    // uses what the first call read. A wall-clock time that a change of
    // the zone's offset skips or repeats comes out under one of the offsets.
    const std::time_t as_utc = timegm(&tm);
    std::tm local{};
    localtime_r(&as_utc, &local);
    std::time_t t = as_utc - local.tm_gmtoff;
    localtime_r(&t, &local);
    return as_utc - local.tm_gmtoff;
}

uint8_t dos_attributes(int fd, bool is_directory) {
    uint8_t attributes = is_directory ? 0x10 : 0x20;
    struct stat st {};
    if (fstat(fd, &st) == 0 && !(st.st_mode & S_IWUSR))
        attributes |= 0x01;
    char value[64] = {};
    ssize_t n = fgetxattr(fd, "user.DOSATTRIB", value, sizeof value - 1);
    if (n > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        value[n] = '\0';
        unsigned long bits = std::strtoul(value + 2, nullptr, 16);
        attributes = static_cast<uint8_t>((attributes & ~0x26u) | (bits & 0x26u));
        if (is_directory)
            attributes = static_cast<uint8_t>(attributes & ~0x20u);
    }
    return attributes;
}

} // namespace pc::hostfs
