// DOS handles, paths, directories and drives on the host's folders.
#include "platform/pc/machine_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pc {

namespace {

// Only a to z change, whatever the locale; bytes above 7Fh pass through untouched.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Splits "X:rest" into the drive index and the rest; -1 for a letter that is
// no drive letter.
int parse_drive(std::string_view path, int current, std::string_view& rest) {
    if (path.size() >= 2 && path[1] == ':') {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        rest = path.substr(2);
        return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
    }
    rest = path;
    return current;
}

// Sums what a folder tree takes on a disk with `cluster`-byte clusters: each
// file rounded up to whole clusters, each folder one cluster.
uint64_t tree_usage(int dir_fd, uint32_t cluster, int depth) {
    uint64_t used = 0;
    // closedir closes the descriptor that fdopendir took over, so the walk works on a duplicate
    // and the caller's dir_fd stays open.
    int fd = dup(dir_fd);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            close(fd);
        return 0;
    }
    // A duplicate shares its read position with the original, so an earlier walk would have left
    // it at the end; without the rewind a second count would find nothing.
    rewinddir(dir);
    while (dirent* e = readdir(dir)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        struct stat st {};
        // Symbolic links are not followed. They are neither regular files nor folders here, so
        // they add nothing and cannot lead the count out of the tree.
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            // With 1024-byte clusters an empty file takes 0 bytes, 1 byte takes 1024 and 1025
            // bytes take 2048.
            used += (static_cast<uint64_t>(st.st_size) + cluster - 1) / cluster * cluster;
        } else if (S_ISDIR(st.st_mode) && depth < 32) {
            used += cluster;
            int sub =
                openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // A subfolder that cannot be opened still counts for its own cluster; only its
            // contents are left out.
            if (sub >= 0) {
                used += tree_usage(sub, cluster, depth + 1);
                close(sub);
            }
        }
    }
    closedir(dir);
    return used;
}

// A host I/O error reaches the program as DOS's "General failure".
constexpr uint8_t general_failure = 12;

// Host errors that only say a name is not there (or may not be reached).
bool ordinary_absence(int error) {
    // Machine::access uses this to tell a plain "no" from a host failure that has to go through
    // critical.
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EXDEV ||
           error == EACCES || error == ENAMETOOLONG;
}

// Text-mode output: each line feed goes out as CR LF.
std::string to_crlf(const char* data, unsigned count) {
    std::string out;
    // The extra sixteenth is only a guess at the number of line feeds; the string grows if there
    // are more.
    out.reserve(count + count / 16);
    for (unsigned i = 0; i < count; ++i) {
        if (data[i] == '\n')
            out += '\r';
        out += data[i];
    }
    return out;
}

} // namespace

// --- Paths ---------------------------------------------------------------------------

bool Machine::resolve(const std::string& dos_path, Resolved& r, bool for_write,
                      const Resolved* beside) {
    std::string_view rest;
    r.drive = parse_drive(dos_path, current_drive_, rest);
    if (r.drive < 0 || !drives_[r.drive])
        return false; // invalid drive: an ordinary error
    if (!medium_ready(r.drive, for_write))
        return false;
    Drive& d = *drives_[r.drive];
    std::vector<std::string> components;
    // A path of nothing but its drive names no file.
    if (rest.empty() || !hostfs::split_dos_path(d.cwd, rest, components))
        return false;
    if (d.volume)
        return resolve_on_image(r, components);
    if (components.empty()) {
        // The root itself: exists as a folder, holds no name.
        r.parent_folder = d.folders.open(names_, d.root_fd, components);
        r.parent_fd = r.parent_folder ? r.parent_folder->fd : -1;
        r.exists = true;
        return r.parent_fd >= 0;
    }
    std::string last = components.back();
    components.pop_back();
    r.asked = std::move(components);
    if (beside && beside->drive == r.drive && beside->parent_folder && beside->asked == r.asked) {
        // Nothing has changed since that look within this call.
        r.parent = beside->parent;
        r.parent_folder = beside->parent_folder;
        r.parent_now = beside->parent_now;
    } else {
        r.parent = r.asked;
        r.parent_folder = d.folders.open(names_, d.root_fd, r.parent, &r.parent_now);
    }
    if (!r.parent_folder)
        return false;
    r.parent_fd = r.parent_folder->fd;
    // A device name is a device in every folder there is; in a folder that
    // is not there, DOS finds no path.
    r.device = hostfs::device_name(last);
    if (r.device != hostfs::Device::None) {
        r.exists = true;
        r.name = upper(last);
        return true;
    }
    r.name = names_.find(r.parent_fd, last, r.parent_stat());
    r.exists = !r.name.empty();
    if (!r.exists)
        r.name = upper(last);
    return true;
}

// A handle works only while the disk it was opened on is in its drive; with
// another disk there, or none, DOS cannot reach the file.
bool Machine::handle_medium_ready(const OpenFile& f, bool for_write) {
    if (!medium_ready(f.drive, for_write))
        return false;
    // Media are compared by their index in the drive's list, as recorded when the handle was
    // opened. A true answer from critical lets the caller carry on as if the disk were there.
    if (drives_[f.drive]->inserted != f.medium)
        return critical(f.drive, 2); // drive not ready
    return true;
}

Machine::OpenFile* Machine::file(int handle) {
    auto it = files_.find(handle);
    return it == files_.end() ? nullptr : it->second.get();
}

// Takes ownership of the open file in either case: it is stored under the lowest free number from
// 5 to 254, or its descriptor is closed and -1 returned. Callers need no clean-up of their own.
int Machine::new_handle(std::unique_ptr<OpenFile> f) {
    // Handles 0 to 4 are DOS's standard devices.
    int handle = 5;
    while (files_.count(handle))
        ++handle;
    if (handle >= 255) {
        if (f->fd >= 0)
            ::close(f->fd);
        return -1;
    }
    files_[handle] = std::move(f);
    return handle;
}

// --- Files ---------------------------------------------------------------------------

int Machine::open(const std::string& path, DosAccess access, DosTranslation translation) {
    dos_entry();
    Resolved r;
    if (!resolve(path, r, false) || !r.exists || r.name.empty())
        return -1;
    auto f = std::make_unique<OpenFile>();
    f->drive = r.drive;
    f->medium = drives_[r.drive]->inserted;
    f->access = access;
    f->translation = translation;
    f->device = r.device;
    if (r.device == hostfs::Device::None && drives_[r.drive]->volume)
        return image_open(r, std::move(f));
    if (r.device == hostfs::Device::None) {
        if (host_fault(HostOp::Open))
            return critical(r.drive, general_failure) ? 0 : -1;
        int flags = access == DOS_READ ? O_RDONLY : access == DOS_WRITE ? O_WRONLY : O_RDWR;
        f->fd = hostfs::open_beneath(drives_[r.drive]->root_fd, r.parent_fd, r.parent, r.name,
                                     flags, 0);
        if (f->fd < 0)
            return -1;
        struct stat st {};
        // A file written in place must have no other name, which could lie
        // outside the drive.
        if (fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            (access != DOS_READ && st.st_nlink > 1)) {
            ::close(f->fd);
            return -1;
        }
        f->opened_time_known = true;
        f->opened_time = st.st_mtime;
    }
    return new_handle(std::move(f));
}

int Machine::create(const std::string& path, DosTranslation translation) {
    dos_entry();
    // A second look when the name turns out to have been made on the host
    // since its folder was read.
    for (int look = 0;; ++look) {
        int handle = create_at(path, translation, look > 0);
        if (handle != retry_create)
            return handle;
    }
}

int Machine::create_at(const std::string& path, DosTranslation translation, bool looked_again) {
    Resolved r;
    if (!resolve(path, r, true) || r.name.empty())
        return -1;
    auto f = std::make_unique<OpenFile>();
    f->drive = r.drive;
    f->medium = drives_[r.drive]->inserted;
    f->access = DOS_READWRITE;
    f->translation = translation;
    f->device = r.device;
    if (r.device == hostfs::Device::None && drives_[r.drive]->volume)
        return image_create(r, std::move(f));
    if (r.device == hostfs::Device::None) {
        if (host_fault(HostOp::Open))
            return critical(r.drive, general_failure) ? 0 : -1;
        int root = drives_[r.drive]->root_fd;
        if (r.exists) {
            // DOS refuses to truncate a read-only file or a folder.
            int probe = hostfs::open_beneath(root, r.parent_fd, r.parent, r.name, O_RDONLY, 0);
            if (probe < 0 && errno == ENOENT && !looked_again) {
                // Taken away on the host since the folder was read.
                names_.forget(r.parent_fd);
                return retry_create;
            }
            if (probe < 0)
                return -1;
            struct stat st {};
            bool refused = fstat(probe, &st) != 0 || !S_ISREG(st.st_mode) ||
                           (hostfs::dos_attributes(probe, false) & DOS_ATTR_READONLY);
            bool linked = !refused && st.st_nlink > 1;
            ::close(probe);
            if (refused)
                return -1;
            // A file with another name is replaced, not truncated through
            // both names: the other one may lie outside the drive.
            if (linked && unlinkat(r.parent_fd, r.name.c_str(), 0) != 0)
                return -1;
        }
        // Unless a linked file went above, the folder is as the lookup found it.
        hostfs::NameIndex::Edit edit =
            names_.begin_edit(r.parent_fd, r.exists ? nullptr : r.parent_stat());
        // A name the lookup did not find is made only if it is still free.
        int flags = O_RDWR | O_CREAT | O_TRUNC | (r.exists ? 0 : O_EXCL);
        f->fd = hostfs::open_beneath(root, r.parent_fd, r.parent, r.name, flags, 0666);
        int error = errno;
        names_.end_edit(edit, f->fd >= 0 && !r.exists ? r.name : "", "");
        if (f->fd < 0 && error == EEXIST && !r.exists && !looked_again) {
            // As if it had been there from the start.
            names_.forget(r.parent_fd);
            return retry_create;
        }
        if (f->fd < 0)
            return -1;
    }
    return new_handle(std::move(f));
}

int Machine::read(int handle, void* buffer, unsigned count) {
    dos_entry();
    OpenFile* f = file(handle);
    if (!f || f->access == DOS_WRITE)
        return -1;
    if (f->device != hostfs::Device::None) {
        if (f->device != hostfs::Device::Con)
            return 0;
        // The console reads a line of keys.
        auto* out = static_cast<char*>(buffer);
        unsigned n = 0;
        while (n < count) {
            char c = static_cast<char>(read_key_dos());
            if (c == 0) {
                read_key_dos();
                continue;
            }
            out[n++] = c == '\r' ? '\n' : c;
            if (c == '\r')
                break;
        }
        return static_cast<int>(n);
    }
    if (!handle_medium_ready(*f, false))
        return -1;
    if (host_fault(HostOp::Read))
        return critical(f->drive, general_failure) ? 0 : -1;
    if (f->translation == DOS_BINARY) {
        int64_t n = raw_read(*f, buffer, count);
        return n < 0 ? (critical(f->drive, general_failure), -1) : static_cast<int>(n);
    }

    // Text: CR LF reads as LF, a Ctrl-Z ends the data. The bytes come
    // through the handle's read-ahead, so a line read one character at a time
    // costs the host a read a block.
    auto* out = static_cast<char*>(buffer);
    unsigned produced = 0;
    while (produced < count && !f->at_end) {
        int c = next_text_byte(*f);
        if (c == read_failed)
            return critical(f->drive, general_failure) ? 0 : -1;
        if (c == end_of_data)
            break;
        if (c == 0x1A) {
            // The Ctrl-Z stays unread: the file position is at it.
            f->at_end = true;
            --f->ahead_pos;
            break;
        }
        if (c == '\r') {
            int next = next_text_byte(*f);
            if (next == read_failed)
                return critical(f->drive, general_failure) ? 0 : -1;
            if (next != end_of_data)
                --f->ahead_pos;
            if (next == '\n')
                continue;
        }
        out[produced++] = static_cast<char>(c);
    }
    return static_cast<int>(produced);
}

int Machine::next_text_byte(OpenFile& f) {
    if (f.ahead_pos == f.ahead.size()) {
        f.ahead.resize(read_ahead_bytes);
        int64_t n = raw_read(f, f.ahead.data(), f.ahead.size());
        f.ahead.resize(n > 0 ? static_cast<size_t>(n) : 0);
        f.ahead_pos = 0;
        if (n < 0)
            return read_failed;
        if (n == 0)
            return end_of_data;
    }
    return static_cast<unsigned char>(f.ahead[f.ahead_pos++]);
}

int64_t Machine::raw_read(OpenFile& f, void* buffer, size_t count) {
    return f.on_image ? image_read(f, buffer, count) : ::read(f.fd, buffer, count);
}

// Puts the host's file position back where the program's is, before anything
// else than a text read uses it.
void Machine::drop_read_ahead(OpenFile& f) {
    size_t unread = f.ahead.size() - f.ahead_pos;
    if (unread && f.on_image)
        f.position -= static_cast<uint32_t>(unread);
    else if (unread)
        lseek(f.fd, -static_cast<off_t>(unread), SEEK_CUR);
    f.ahead.clear();
    f.ahead_pos = 0;
}

uint64_t Machine::limited_total(const Drive& d) const {
    const Medium* m = d.medium();
    if (!m || d.volume)
        return 0; // an image's free space is its free clusters
    if (m->fill_total)
        return m->fill_total;
    if (m->capacity == Capacity::Folder)
        return 0;
    DiskGeometry g = diskette_geometry(m->capacity);
    return static_cast<uint64_t>(g.total_clusters) * g.bytes_per_sector * g.sectors_per_cluster;
}

// The tree is walked anew on each call, so the figure follows changes made in the host's folder
// from outside, at the cost of a full scan per limited write.
uint64_t Machine::used_bytes(const Drive& d, uint32_t cluster) const {
    return tree_usage(d.root_fd, cluster, 0);
}

namespace {
// Gives the unit in which space is counted: 1024 bytes for 360K and 720K, 512 for the larger
// diskettes and for folders. Usage and free space must both use it to agree.
uint32_t cluster_of(const Medium& m) {
    if (m.capacity == Capacity::Folder)
        return 512;
    DiskGeometry g = diskette_geometry(m.capacity);
    return static_cast<uint32_t>(g.bytes_per_sector) * g.sectors_per_cluster;
}
} // namespace

int Machine::write(int handle, const void* buffer, unsigned count) {
    dos_entry();
    OpenFile* f = file(handle);
    if (!f || f->access == DOS_READ)
        return -1;
    switch (f->device) {
    case hostfs::Device::Nul:
    case hostfs::Device::Clock: // the host's clock is not the program's to set
        return static_cast<int>(count);
    case hostfs::Device::Con:
        write_console(static_cast<const char*>(buffer), count);
        return static_cast<int>(count);
    case hostfs::Device::Aux:
    case hostfs::Device::Prn:
        // Nothing is attached to the serial and printer ports.
        return critical(-1, 10) ? 0 : -1;
    case hostfs::Device::None:
        break;
    }
    if (!handle_medium_ready(*f, true))
        return -1;
    if (host_fault(HostOp::Write))
        return critical(f->drive, general_failure) ? 0 : -1;
    drop_read_ahead(*f);
    f->time_set = false;
    f->opened_time_known = false;

    const char* data = static_cast<const char*>(buffer);
    std::string translated;
    if (f->translation == DOS_TEXT) {
        translated = to_crlf(data, count);
        data = translated.data();
    }
    size_t want = f->translation == DOS_TEXT ? translated.size() : count;
    size_t done = 0;
    if (f->on_image) {
        if (!image_write(*f, data, want, done))
            return -1;
        want = done; // a full image took what fit in its free clusters
    }

    // A medium with a fixed size takes what fits in its free clusters.
    const Drive& d = *drives_[f->drive];
    if (uint64_t total = limited_total(d)) {
        uint32_t cluster = cluster_of(*d.medium());
        uint64_t used = used_bytes(d, cluster);
        uint64_t free_clusters = used >= total ? 0 : (total - used) / cluster;
        struct stat st {};
        fstat(f->fd, &st);
        off_t pos = lseek(f->fd, 0, SEEK_CUR);
        uint64_t have = (static_cast<uint64_t>(st.st_size) + cluster - 1) / cluster;
        uint64_t max_size = (have + free_clusters) * cluster;
        uint64_t room = max_size > static_cast<uint64_t>(pos) ? max_size - pos : 0;
        want = std::min<uint64_t>(want, room);
    }

    // A host that refuses more bytes ends the write short, as DOS does on a
    // full disk.
    if (writes_refused_from_ > 0 && --writes_refused_from_ == 0) {
        writes_refused_from_ = 1;
        want = 0;
    }
    while (done < want) {
        ssize_t n = ::write(f->fd, data + done, want - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOSPC || errno == EDQUOT)
                break;
            return critical(f->drive, general_failure) ? 0 : -1;
        }
        done += static_cast<size_t>(n);
    }
    if (f->translation == DOS_TEXT && done < translated.size()) {
        // Count the caller's bytes that went out whole.
        size_t source = 0, out = 0;
        while (source < count &&
               out + (static_cast<const char*>(buffer)[source] == '\n' ? 2 : 1) <= done) {
            out += static_cast<const char*>(buffer)[source] == '\n' ? 2 : 1;
            ++source;
        }
        return static_cast<int>(source);
    }
    return f->translation == DOS_TEXT ? static_cast<int>(count) : static_cast<int>(done);
}

int64_t Machine::seek(int handle, int32_t offset, DosSeek from) {
    dos_entry();
    OpenFile* f = file(handle);
    if (!f)
        return -1;
    if (f->on_image) {
        drop_read_ahead(*f);
        return image_seek(*f, offset, from);
    }
    if (f->fd < 0)
        return 0;
    drop_read_ahead(*f);
    int whence = from == DOS_SEEK_SET ? SEEK_SET : from == DOS_SEEK_CUR ? SEEK_CUR : SEEK_END;
    // One call: the host refuses a position before the start and keeps the
    // old one. A position past 4 GiB, which only a host file DOS could not
    // hold reaches, is refused after the move.
    off_t target = lseek(f->fd, offset, whence);
    if (target < 0 || target > 0xFFFFFFFFll)
        return -1;
    f->at_end = false;
    return target;
}

int Machine::truncate(int handle) {
    dos_entry();
    OpenFile* f = file(handle);
    if (!f || f->access == DOS_READ)
        return -1;
    if (f->device != hostfs::Device::None)
        return 0;
    if (!handle_medium_ready(*f, true))
        return -1;
    if (host_fault(HostOp::Write))
        return critical(f->drive, general_failure) ? 0 : -1;
    drop_read_ahead(*f);
    f->opened_time_known = false;
    if (f->on_image)
        return image_truncate(*f);
    off_t position = lseek(f->fd, 0, SEEK_CUR);
    if (position < 0 || ftruncate(f->fd, position) != 0)
        return critical(f->drive, general_failure) ? 0 : -1;
    return 0;
}

std::time_t Machine::host_time(uint16_t date, uint16_t time) {
    // The files of a distribution mostly share one stamp.
    if (!last_stamp_.known || last_stamp_.date != date || last_stamp_.time != time)
        last_stamp_ = {true, date, time, hostfs::from_dos_time(date, time)};
    return last_stamp_.host;
}

int Machine::close(int handle) {
    dos_entry();
    auto it = files_.find(handle);
    if (it == files_.end())
        return -1;
    OpenFile& f = *it->second;
    int rc = 0;
    // A close that fails keeps the handle open, with what was written still
    // written, so that the program's retry can close it.
    if (f.on_image) {
        if (host_fault(HostOp::Close))
            return critical(f.drive, general_failure) ? 0 : -1;
        if (image_close(f) != 0)
            return -1;
        files_.erase(it);
        return 0;
    }
    if (f.fd >= 0) {
        if (host_fault(HostOp::Close))
            return critical(f.drive, general_failure) ? 0 : -1;
        if (f.time_set) {
            timespec times[2];
            times[0].tv_nsec = UTIME_OMIT;
            times[1].tv_sec = host_time(f.date, f.time);
            times[1].tv_nsec = 0;
            futimens(f.fd, times);
        }
        rc = ::close(f.fd) == 0 ? 0 : -1;
    }
    files_.erase(it);
    return rc;
}

int Machine::commit(int handle) {
    dos_entry();
    OpenFile* f = file(handle);
    if (!f)
        return -1;
    if (f->fd < 0 && !f->on_image)
        return 0;
    if (!handle_medium_ready(*f, false))
        return -1;
    // An image is written back at every call already.
    if (host_fault(HostOp::Commit) || (!f->on_image && fsync(f->fd) != 0))
        return critical(f->drive, general_failure) ? 0 : -1;
    return 0;
}

int Machine::rename(const std::string& from, const std::string& to) {
    dos_entry();
    Resolved a, b;
    if (!resolve(from, a, true) || !a.exists || a.name.empty() || a.device != hostfs::Device::None)
        return -1;
    if (!resolve(to, b, true, &a) || b.exists || b.name.empty() || b.device != hostfs::Device::None)
        return -1;
    if (a.drive != b.drive)
        return -1; // not the same device
    if (host_fault(HostOp::Rename))
        return critical(a.drive, general_failure) ? 0 : -1;
    if (drives_[a.drive]->volume)
        return image_rename(a, b);
    // The new name was not found, so it is taken only while still free: one
    // made on the host since the folder was read refuses the rename, as DOS
    // refuses a name that is there.
    auto move = [&] {
        if (hostfs::rename_if_free(a.parent_fd, a.name, b.parent_fd, b.name) == 0)
            return 0;
        if (errno == EEXIST)
            names_.forget(b.parent_fd);
        return -1;
    };
    if (a.parent_folder == b.parent_folder) {
        // Within one folder: one edit of its index.
        hostfs::NameIndex::Edit edit = names_.begin_edit(b.parent_fd, b.parent_stat());
        int rc = move();
        names_.end_edit(edit, rc == 0 ? b.name : "", rc == 0 ? a.name : "");
        return rc;
    }
    hostfs::NameIndex::Edit from_edit = names_.begin_edit(a.parent_fd);
    hostfs::NameIndex::Edit to_edit = names_.begin_edit(b.parent_fd);
    int rc = move();
    std::string moved = rc == 0 ? a.name : "";
    // Folders the host shows as one (a link) are one index: the edits apply to it in turn.
    names_.end_edit(from_edit, "", moved);
    names_.end_edit(to_edit, rc == 0 ? b.name : "", "");
    return rc;
}

int Machine::remove(const std::string& path) {
    dos_entry();
    Resolved r;
    if (!resolve(path, r, true) || !r.exists || r.name.empty() || r.device != hostfs::Device::None)
        return -1;
    if (drives_[r.drive]->volume)
        return image_remove(r);
    struct stat st {};
    if (fstatat(r.parent_fd, r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
        return -1;
    if (S_ISREG(st.st_mode)) {
        int fd = hostfs::open_beneath(drives_[r.drive]->root_fd, r.parent_fd, r.parent, r.name,
                                      O_RDONLY, 0);
        bool read_only = fd >= 0 && (hostfs::dos_attributes(fd, false) & DOS_ATTR_READONLY);
        if (fd >= 0)
            ::close(fd);
        if (read_only)
            return -1;
    }
    if (host_fault(HostOp::Delete))
        return critical(r.drive, general_failure) ? 0 : -1;
    hostfs::NameIndex::Edit edit = names_.begin_edit(r.parent_fd);
    int rc = unlinkat(r.parent_fd, r.name.c_str(), 0) == 0 ? 0 : -1;
    names_.end_edit(edit, "", rc == 0 ? r.name : "");
    return rc;
}

int Machine::access(const std::string& path) {
    dos_entry();
    // A name that is not there is an ordinary answer; a host that cannot
    // tell is a general failure, reported like any other DOS call's.
    Resolved r;
    errno = 0;
    if (!resolve(path, r, false)) {
        if (errno != 0 && !ordinary_absence(errno))
            critical(r.drive, general_failure);
        return 0;
    }
    if (host_fault(HostOp::Access)) {
        critical(r.drive, general_failure);
        return 0;
    }
    if (!r.exists)
        return 0;
    if (r.device != hostfs::Device::None || r.name.empty() || drives_[r.drive]->volume)
        return 1;
    int fd =
        hostfs::open_beneath(drives_[r.drive]->root_fd, r.parent_fd, r.parent, r.name, O_PATH, 0);
    if (fd < 0) {
        if (!ordinary_absence(errno))
            critical(r.drive, general_failure);
        return 0;
    }
    ::close(fd);
    return 1;
}

int64_t Machine::get_ftime(int handle) {
    dos_entry();
    OpenFile* f = file(handle);
    if (!f)
        return -1;
    if (f->on_image)
        return f->time_set ? static_cast<int64_t>(f->date) << 16 | f->time
                           : static_cast<int64_t>(f->entry.date) << 16 | f->entry.time;
    if (f->fd < 0) {
        // A device has no directory entry: DOS gives the time of day.
        uint16_t date = 0, time = 0;
        hostfs::to_dos_time(std::time(nullptr), date, time);
        return static_cast<int64_t>(date) << 16 | time;
    }
    if (f->time_set)
        return static_cast<int64_t>(f->date) << 16 | f->time;
    struct stat st {};
    if (f->opened_time_known)
        st.st_mtime = f->opened_time;
    else if (fstat(f->fd, &st) != 0)
        return -1;
    uint16_t date = 0, time = 0;
    hostfs::to_dos_time(st.st_mtime, date, time);
    return static_cast<int64_t>(date) << 16 | time;
}

int Machine::set_ftime(int handle, uint16_t date, uint16_t time) {
    dos_entry();
    OpenFile* f = file(handle);
    if (!f)
        return -1;
    if (f->fd < 0 && !f->on_image)
        return 0; // a device keeps no stamp, and DOS does not complain
    if (!medium_ready(f->drive, true))
        return -1;
    // DOS writes the new stamp into the directory when the file is closed.
    f->time_set = true;
    f->date = date;
    f->time = time;
    return 0;
}

int Machine::find_first(const std::string& path, uint8_t attribute_mask, DosFindData* found) {
    dos_entry();
    Resolved r;
    if (!resolve(path, r, false) || !r.exists || r.name.empty() || r.device != hostfs::Device::None)
        return -1;
    if (drives_[r.drive]->volume)
        return image_find(r, attribute_mask, found);
    int fd =
        hostfs::open_beneath(drives_[r.drive]->root_fd, r.parent_fd, r.parent, r.name, O_RDONLY, 0);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    bool is_dir = S_ISDIR(st.st_mode);
    uint8_t attributes = hostfs::dos_attributes(fd, is_dir);
    ::close(fd);
    // Normal files always match; hidden, system and folders only when asked.
    uint8_t special = attributes & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY);
    if ((special & attribute_mask) != special)
        return -1;
    std::memset(found, 0, sizeof *found);
    found->attributes = attributes;
    found->size = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    hostfs::to_dos_time(st.st_mtime, found->date, found->time);
    std::string name = upper(r.name).substr(0, sizeof found->name - 1);
    std::memcpy(found->name, name.c_str(), name.size() + 1);
    return 0;
}

// No line feed is added; the text must bring its own. A short write, such as on a full disk,
// counts as failure.
int Machine::write_line(int handle, const char* text) {
    OpenFile* f = file(handle);
    if (!f)
        return -1;
    unsigned length = static_cast<unsigned>(std::strlen(text));
    // write expands line feeds itself on a text handle, so only a binary handle gets text expanded
    // here; doing both would double each CR.
    if (f->translation == DOS_TEXT)
        return write(handle, text, length) == static_cast<int>(length) ? 0 : -1;
    std::string out = to_crlf(text, length);
    return write(handle, out.data(), static_cast<unsigned>(out.size())) ==
                   static_cast<int>(out.size())
               ? 0
               : -1;
}

// --- Drives and directories ---------------------------------------------------------------

void Machine::select_drive(int drive) {
    dos_entry();
    // An unknown drive is ignored without notice and the current one stays selected.
    if (drive >= 0 && drive < 26 && drives_[drive])
        current_drive_ = drive;
}

int Machine::getcwd(int drive, char* path, size_t size) {
    dos_entry();
    if (drive < 0 || drive >= 26 || !drives_[drive])
        return -1;
    std::string text = std::string(1, static_cast<char>('A' + drive)) + ":" +
                       (drives_[drive]->cwd.empty() ? "\\" : drives_[drive]->cwd);
    // The buffer must hold the drive, the path and the terminator: "C:\DIR" needs 7 bytes. A
    // smaller one is left untouched.
    if (text.size() + 1 > size)
        return -1;
    std::memcpy(path, text.c_str(), text.size() + 1);
    return 0;
}

int Machine::mkdir(const std::string& path) {
    dos_entry();
    Resolved r;
    if (!resolve(path, r, true) || r.exists || r.name.empty() || r.device != hostfs::Device::None)
        return -1;
    if (drives_[r.drive]->volume)
        return image_mkdir(r);
    hostfs::NameIndex::Edit edit = names_.begin_edit(r.parent_fd);
    int rc = mkdirat(r.parent_fd, r.name.c_str(), 0777) == 0 ? 0 : -1;
    names_.end_edit(edit, rc == 0 ? r.name : "", "");
    return rc;
}

int Machine::chdir(const std::string& path) {
    dos_entry();
    std::string_view rest;
    int drive = parse_drive(path, current_drive_, rest);
    if (drive < 0 || !drives_[drive] || !medium_ready(drive, false))
        return -1;
    Drive& d = *drives_[drive];
    std::vector<std::string> components;
    if (!hostfs::split_dos_path(d.cwd, rest, components))
        return -1;
    if (d.volume) {
        uint32_t directory = 0;
        fat::Status status = d.volume->directory(components, directory);
        if (status != fat::Status::Ok)
            return status == fat::Status::Damaged ? (image_ok(drive, status), -1) : -1;
    } else if (!d.folders.open(names_, d.root_fd, components)) {
        return -1;
    }
    d.cwd.clear();
    for (const auto& c : components)
        d.cwd += "\\" + upper(c);
    return 0;
}

DosDiskFree Machine::disk_free(int drive) {
    dos_entry();
    const DosDiskFree invalid{0xFFFF, 0, 0, 0};
    int index = drive == 0 ? current_drive_ : drive - 1;
    if (index < 0 || index >= 26 || !drives_[index] || !medium_ready(index, false))
        return invalid;
    const Drive& d = *drives_[index];
    const Medium& m = *d.medium();
    if (d.volume)
        return image_disk_free(d);
    if (uint64_t total = limited_total(d)) {
        uint32_t cluster = cluster_of(m);
        DiskGeometry g = m.capacity == Capacity::Folder ? DiskGeometry{1, 512, 0}
                                                        : diskette_geometry(m.capacity);
        if (m.fill_total)
            g.total_clusters = static_cast<uint16_t>(std::min<uint64_t>(total / cluster, 0xFFFF));
        uint64_t used_clusters = (used_bytes(d, cluster) + cluster - 1) / cluster;
        uint64_t free_clusters =
            used_clusters >= g.total_clusters ? 0 : g.total_clusters - used_clusters;
        return DosDiskFree{g.sectors_per_cluster, static_cast<uint16_t>(free_clusters),
                           g.bytes_per_sector, g.total_clusters};
    }
    struct statvfs vfs {};
    if (fstatvfs(d.root_fd, &vfs) != 0) {
        critical(index, general_failure);
        return invalid;
    }
    // Report the host's space as DOS 5 reports its largest disk: a FAT16
    // volume of at most 65,524 clusters of at most 64 sectors of 512 bytes,
    // so at most 65,524 x 32,768 = 2,147,090,432 bytes, free space included.
    constexpr uint64_t max_clusters = 65524;
    uint64_t total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    uint64_t avail = std::min<uint64_t>(static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize, total);
    uint16_t sectors = 1;
    while (static_cast<uint64_t>(sectors) * 512 * max_clusters < total && sectors < 64)
        sectors = static_cast<uint16_t>(sectors * 2);
    uint64_t cluster = static_cast<uint64_t>(sectors) * 512;
    uint64_t total_clusters = std::min<uint64_t>(total / cluster, max_clusters);
    return DosDiskFree{sectors,
                       static_cast<uint16_t>(std::min<uint64_t>(avail / cluster, total_clusters)),
                       512, static_cast<uint16_t>(total_clusters)};
}

int Machine::disk_unchanged(int drive, uint32_t& mark) {
    dos_entry();
    if (drive < 0 || drive >= 26 || !drives_[drive])
        return 0;
    const uint32_t now = drives_[drive]->disk_changes;
    const bool same = mark == now;
    mark = now;
    return same ? 1 : 0;
}

void Machine::fill_medium(char letter, uint32_t bytes_left) {
    // Clearing bit 20h folds a lower-case letter to upper case, so 'a' and 'A' both give 0.
    int index = (letter & ~0x20) - 'A';
    if (index < 0 || index >= 26 || !drives_[index] || !drives_[index]->medium())
        return;
    Drive& d = *drives_[index];
    Medium& m = d.media[d.inserted];
    uint32_t cluster = cluster_of(m);
    // The limit is fixed from the usage at this moment, counted in whole clusters; files deleted
    // later free their space as on a real disk.
    m.fill_total = used_bytes(d, cluster) + bytes_left;
}

} // namespace pc
