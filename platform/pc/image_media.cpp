// DOS handles, paths and directories on media that are images of FAT
// volumes. The image lives in memory while it is inserted; every DOS call
// that changes it writes the changed bytes back to the image file before it
// returns, so that a killed run leaves the image as DOS leaves a diskette.
#include "platform/pc/machine_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

namespace {

// The critical handler sees this code in DI; the tests expect 12 there for a damaged or unreadable
// image.
constexpr uint8_t general_failure = 12;

// Images larger than the largest FAT16 volume are no images of ours.
constexpr off_t largest_image = off_t{2} << 30;

// One clock reading fills both halves, so the date and the time can't fall on different sides of
// midnight.
void now(uint16_t& date, uint16_t& time) {
    hostfs::to_dos_time(std::time(nullptr), date, time);
}

// The volume of an open image file, or why it is none.
std::string read_volume(int fd, std::optional<fat::Volume>& out) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return std::string("cannot read the image: ") + std::strerror(errno);
    // Checked before the buffer is sized, so a huge file is refused without allocating memory for
    // it.
    if (st.st_size > largest_image)
        return "too large for a FAT12 or FAT16 volume";
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // pread may deliver less than asked, so the loop continues from the bytes already read. An
    // interrupted call is repeated, and a result of 0 means the file ended before the size fstat
    // gave.
    while (done < bytes.size()) {
        ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::string("cannot read the image: ") +
                   (n < 0 ? std::strerror(errno) : "it shrank");
        done += static_cast<size_t>(n);
    }
    std::string error;
    out = fat::Volume::parse(std::move(bytes), error);
    return error;
}

} // namespace

// Parses the image and throws the result away; only the message matters, and an empty one means
// the image is usable. It opens read-only, so an image the user can't write still passes.
std::string check_image(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return path + ": cannot open the image: " + std::strerror(errno);
    std::optional<fat::Volume> volume;
    std::string error = read_volume(fd, volume);
    ::close(fd);
    return error.empty() ? "" : path + ": not a folder nor a FAT disk image (" + error + ")";
}

// Reports nothing to the caller directly: the outcome is left in the drive. An empty image_fault
// goes with a parsed volume; otherwise it holds the reason, whether the open, the read or the
// parse failed.
void Machine::open_image(Drive& drive) {
    const Medium& medium = *drive.medium();
    // A write-protected medium is opened read-only, so a host file without write permission can
    // still be inserted.
    int flags = medium.write_protected ? O_RDONLY : O_RDWR;
    drive.image_fd = ::open(medium.folder.c_str(), flags | O_CLOEXEC);
    if (drive.image_fd < 0) {
        drive.image_fault = std::string("cannot open the image: ") + std::strerror(errno);
        return;
    }
    drive.image_fault = read_volume(drive.image_fd, drive.volume);
}

// Damage on an image: named once for the user, a general failure for the
// program. Returns false, as critical does.
bool Machine::image_failure(int drive, const std::string& what) {
    note_medium_fault(drive, what);
    return critical(drive, general_failure);
}

// Faults are kept as whole texts, image path included, and compared as such. A program that
// retries the same bad read adds one line, while the same damage on two images adds two.
void Machine::note_medium_fault(int drive, const std::string& what) {
    std::string text = drives_[drive]->medium()->folder + ": " + what;
    if (std::find(medium_faults_.begin(), medium_faults_.end(), text) == medium_faults_.end())
        medium_faults_.push_back(text);
}

// Turns a volume status into success or failure. Only damage reaches the critical handler; other
// refusals, such as a name already taken or no room, come back as a plain false that callers turn
// into an ordinary DOS error.
bool Machine::image_ok(int drive, fat::Status status) {
    if (status == fat::Status::Damaged)
        return image_failure(drive, drives_[drive]->volume->damage());
    return status == fat::Status::Ok;
}

// Must follow every operation that changes the volume, since those alter only the copy in memory.
// Each changed range is half-open, from up to but not including to, and its offsets serve both the
// memory image and the file.
bool Machine::write_back(int drive) {
    Drive& d = *drives_[drive];
    for (auto [from, to] : d.volume->take_changes()) {
        const uint8_t* bytes = d.volume->image().data();
        for (uint32_t at = from; at < to;) {
            ssize_t n = pwrite(d.image_fd, bytes + at, to - at, at);
            if (n < 0 && errno == EINTR)
                continue;
            // A return of 0 sets no errno, so it is reported as a full host disk instead of with a
            // stale error text.
            if (n <= 0)
                return image_failure(drive, std::string("cannot write the image: ") +
                                                std::strerror(n < 0 ? errno : ENOSPC));
            at += static_cast<uint32_t>(n);
        }
    }
    return true;
}

// Fills r for the path and returns false when it can't be resolved. A missing last name is no
// failure: r.exists is then false and r.directory and r.name are ready for a create. The last
// component is removed from components. The drive must hold a parsed volume.
bool Machine::resolve_on_image(Resolved& r, std::vector<std::string>& components) {
    fat::Volume& volume = *drives_[r.drive]->volume;
    if (components.empty()) {
        r.exists = true; // the root itself: holds no name
        return true;
    }
    std::string last = components.back();
    components.pop_back();
    // Tested before the directory is looked up, so a device name resolves even behind a directory
    // that doesn't exist.
    r.device = hostfs::device_name(last);
    if (r.device != hostfs::Device::None) {
        r.exists = true;
        for (char& c : last)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        r.name = last;
        return true;
    }
    auto stored = fat::short_name(last);
    if (!stored)
        return false;
    // A missing directory on the way fails quietly, while damage found on the way goes through
    // image_ok and is reported.
    fat::Status status = volume.directory(components, r.directory);
    if (status != fat::Status::Ok)
        return status == fat::Status::Damaged ? image_ok(r.drive, status) : false;
    r.parent = components;
    status = volume.find(r.directory, last, r.entry);
    if (status == fat::Status::Damaged)
        return image_ok(r.drive, status);
    r.exists = status == fat::Status::Ok;
    if (r.exists) {
        r.name = r.entry.name;
    } else {
        // The stored form is eight name and three extension characters padded with blanks. "T
        // TXT" becomes "T" and "TXT", joined as "T.TXT". With an all-blank extension
        // find_last_not_of gives npos, which plus 1 wraps to 0, so everything is erased and no dot
        // is added.
        std::string base(stored->data(), 8), ext(stored->data() + 8, 3);
        base.erase(base.find_last_not_of(' ') + 1);
        ext.erase(ext.find_last_not_of(' ') + 1);
        r.name = ext.empty() ? base : base + "." + ext;
    }
    return true;
}

int Machine::image_open(Resolved& r, std::unique_ptr<OpenFile> f) {
    if (host_fault(HostOp::Open))
        return critical(r.drive, general_failure) ? 0 : -1;
    // DOS opens no directory, and no read-only file for writing.
    if (r.entry.is_directory() ||
        (f->access != DOS_READ && (r.entry.attributes & DOS_ATTR_READONLY)))
        return -1;
    // The handle works on its own copy of the directory entry, which reads, writes and truncation
    // use from here on. Both fields must be set before f is moved away.
    f->on_image = true;
    f->entry = r.entry;
    return new_handle(std::move(f));
}

// Creates the file, or empties an existing one, and returns a handle to it. The directory entry
// reaches the image file before the handle exists.
int Machine::image_create(Resolved& r, std::unique_ptr<OpenFile> f) {
    if (host_fault(HostOp::Open))
        return critical(r.drive, general_failure) ? 0 : -1;
    fat::Volume& volume = *drives_[r.drive]->volume;
    uint16_t date = 0, time = 0;
    now(date, time);
    fat::Entry entry;
    if (r.exists) {
        // DOS refuses to truncate a read-only file or a folder.
        if (r.entry.is_directory() || (r.entry.attributes & DOS_ATTR_READONLY))
            return -1;
        entry = r.entry;
        // The entry is passed by reference and stored afterwards, so the directory gets the
        // emptied file together with its new stamp. Assigning the attributes outright also drops
        // hidden or system bits the old file had.
        if (!image_ok(r.drive, volume.truncate(entry, 0)))
            return -1;
        entry.attributes = DOS_ATTR_ARCHIVE;
        entry.date = date;
        entry.time = time;
        if (!image_ok(r.drive, volume.store(entry)))
            return -1;
    } else if (!image_ok(r.drive,
                         volume.create(r.directory, r.name, DOS_ATTR_ARCHIVE, date, time, entry))) {
        return -1; // a full root directory refuses the name, as DOS does
    }
    if (!write_back(r.drive))
        return -1;
    f->on_image = true;
    f->entry = entry;
    return new_handle(std::move(f));
}

int64_t Machine::image_read(OpenFile& f, void* buffer, size_t count) {
    uint32_t got = 0;
    // The volume counts in 32 bits, so a larger request is cut down instead of wrapping to a small
    // one.
    uint32_t want = static_cast<uint32_t>(std::min<size_t>(count, 0xFFFFFFFFu));
    fat::Status status = drives_[f.drive]->volume->read(f.entry, f.position, buffer, want, got);
    if (status != fat::Status::Ok) {
        // The caller reports the general failure; the damage is named here.
        note_medium_fault(f.drive, drives_[f.drive]->volume->damage());
        return -1;
    }
    // Advances by what was really read; a failed read leaves the position where it was.
    f.position += got;
    return got;
}

// A full disk shows as done below count, not as an error. False is left for failures, after which
// done may not have been set.
bool Machine::image_write(OpenFile& f, const char* data, size_t count, size_t& done) {
    fat::Volume& volume = *drives_[f.drive]->volume;
    uint32_t written = 0;
    // Keeps the end of the write within 32 bits: at position 0xFFFFFFF0 at most 15 bytes are
    // taken.
    uint32_t want = static_cast<uint32_t>(std::min<size_t>(count, 0xFFFFFFFFu - f.position));
    now(f.entry.date, f.entry.time);
    if (!image_ok(f.drive, volume.write(f.entry, f.position, data, want, written)))
        return false;
    f.position += written;
    done = written;
    return write_back(f.drive);
}

int64_t Machine::image_seek(OpenFile& f, int32_t offset, DosSeek from) {
    // Computed in 64 bits so that neither a negative offset nor a large position wraps. From
    // position 5 an offset of -10 gives -5, which is refused with the position unchanged. A target
    // past the end of the file is accepted.
    int64_t base = from == DOS_SEEK_SET ? 0 : from == DOS_SEEK_CUR ? f.position : f.entry.size;
    int64_t target = base + offset;
    if (target < 0 || target > 0xFFFFFFFFll)
        return -1;
    f.position = static_cast<uint32_t>(target);
    // A text handle that met its Ctrl-Z can read again after a seek.
    f.at_end = false;
    return target;
}

// Cuts the file at the current position, so a program seeks to the wanted length first.
int Machine::image_truncate(OpenFile& f) {
    fat::Volume& volume = *drives_[f.drive]->volume;
    if (!image_ok(f.drive, volume.truncate(f.entry, f.position)))
        return -1;
    return write_back(f.drive) ? 0 : -1;
}

int Machine::image_close(OpenFile& f) {
    // Without a stamp from the program there is nothing left to write, as earlier calls already
    // wrote back. If another medium is in the drive, storing the entry would change a directory on
    // the wrong disk.
    if (!f.time_set || drives_[f.drive]->inserted != f.medium || !drives_[f.drive]->volume)
        return 0;
    // DOS writes the stamp the program set into the directory at the close.
    f.entry.date = f.date;
    f.entry.time = f.time;
    if (!image_ok(f.drive, drives_[f.drive]->volume->store(f.entry)))
        return -1;
    return write_back(f.drive) ? 0 : -1;
}

// Both paths must lie on the same drive: to.directory is used on the volume of from. Differing
// directories move the file without copying its data.
int Machine::image_rename(Resolved& from, Resolved& to) {
    fat::Volume& volume = *drives_[from.drive]->volume;
    if (!image_ok(from.drive, volume.rename(from.entry, to.directory, to.name)))
        return -1;
    return write_back(from.drive) ? 0 : -1;
}

int Machine::image_remove(Resolved& r) {
    if (r.entry.is_directory() || (r.entry.attributes & DOS_ATTR_READONLY))
        return -1;
    if (host_fault(HostOp::Delete))
        return critical(r.drive, general_failure) ? 0 : -1;
    if (!image_ok(r.drive, drives_[r.drive]->volume->remove(r.entry)))
        return -1;
    return write_back(r.drive) ? 0 : -1;
}

// Returns 0 and fills found if the entry passes the mask, or -1 with found untouched.
int Machine::image_find(Resolved& r, uint8_t attribute_mask, DosFindData* found) {
    uint8_t attributes = r.entry.attributes;
    // Normal files always match; hidden, system and folders only when asked.
    uint8_t special = attributes & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY);
    // Every special bit of the entry must be in the mask. A hidden folder is not found by a mask
    // that asks for folders only.
    if ((special & attribute_mask) != special)
        return -1;
    std::memset(found, 0, sizeof *found);
    found->attributes = attributes;
    found->size = r.entry.size;
    found->date = r.entry.date;
    found->time = r.entry.time;
    // Leaves room for the terminating zero, which the copy of size() + 1 bytes includes.
    std::string name = r.entry.name.substr(0, sizeof found->name - 1);
    std::memcpy(found->name, name.c_str(), name.size() + 1);
    return 0;
}

int Machine::image_mkdir(Resolved& r) {
    uint16_t date = 0, time = 0;
    now(date, time);
    if (!image_ok(r.drive,
                  drives_[r.drive]->volume->make_directory(r.directory, r.name, date, time)))
        return -1;
    return write_back(r.drive) ? 0 : -1;
}

// The DOS structure has 16-bit fields, so cluster counts above 65535 are reported as 65535 instead
// of wrapping.
DosDiskFree Machine::image_disk_free(const Drive& d) {
    const fat::Layout& layout = d.volume->layout();
    return DosDiskFree{static_cast<uint16_t>(layout.sectors_per_cluster),
                       static_cast<uint16_t>(std::min<uint32_t>(d.volume->free_clusters(), 0xFFFF)),
                       static_cast<uint16_t>(layout.bytes_per_sector),
                       static_cast<uint16_t>(std::min<uint32_t>(layout.clusters, 0xFFFF))};
}

} // namespace pc
