// Where DOS paths meet the host's file system. Every lookup starts from a
// handle on a drive's folder and walks one component at a time, so that no
// DOS path (from a script or a library header) can reach outside the folder:
// ".." at the root stays at the root and a symbolic link is only followed
// while it stays beneath the folder.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pc::hostfs {

// The names DOS treats as devices in every folder, with any extension: NUL,
// CON, AUX and COM1-COM9 (serial ports), PRN and LPT1-LPT9 (printers), CLOCK$.
enum class Device : uint8_t { None, Nul, Con, Aux, Prn, Clock };
Device device_name(const std::string& component);

// Splits the part of a DOS path after its drive into components, starting
// from `cwd` ("\DIR\SUB" or "") unless the path begins with a separator.
// "." is dropped and ".." removes the previous component (none at the root).
// Returns false for a component that DOS would refuse (wild cards, control
// characters, an empty name between two dots and the like).
bool split_dos_path(std::string_view cwd, std::string_view path, std::vector<std::string>& out);

// The names of the host folders a machine looks in, kept by their case-blind
// keys so that a lookup does not read the whole folder each time. A folder's
// index is trusted while the folder's time stamps stay as they were when it
// was read; the machine's own changes edit it in place (begin_edit before the
// change, end_edit after), and any other change makes it be read again.
class NameIndex {
  public:
    // The entry of `dir_fd` whose name equals `name` ignoring case, or ""
    // when there is none. An exact match wins; among names that differ from
    // it only in case, the first in the folder's order.
    // `dir_now`, when given, is the folder's stat taken just before, which
    // spares the call that takes it again.
    // The answer is the index's: a name found may be gone by the time it is
    // used, and one not found may have been made since, so a caller makes a
    // new name exclusively (O_EXCL, RENAME_NOREPLACE) and calls forget when
    // that finds the name taken.
    std::string find(int dir_fd, const std::string& name, const struct stat* dir_now = nullptr);
    // The folder's index is read again at its next use.
    void forget(int dir_fd);

    struct Edit {
        int dir_fd = -1;
        bool fresh = false; // the folder's index was up to date before the change
    };
    Edit begin_edit(int dir_fd, const struct stat* dir_now = nullptr);
    // After the change: `added` and `removed` are real-case names, or "".
    void end_edit(const Edit& edit, const std::string& added, const std::string& removed);

  private:
    struct Stamp {
        uint64_t device = 0, inode = 0;
        int64_t mtime_sec = 0, mtime_nsec = 0, ctime_sec = 0, ctime_nsec = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Folder {
        Stamp stamp;
        // Upper-case key to the real names that fold to it, in folder order.
        std::unordered_map<std::string, std::vector<std::string>> names;
    };
    static bool stamp_of(int dir_fd, const struct stat* dir_now, Stamp& out);
    // The folder's index, read again when its stamp changed; none on error.
    Folder* current(int dir_fd, const struct stat* dir_now);

    std::map<std::pair<uint64_t, uint64_t>, Folder> folders_;
};

// Opens the directory reached by `components` below `root_fd` (the real-case
// names are written back into `components`). Returns an fd or -1 with errno:
// ENOENT / ENOTDIR for a missing folder, EXDEV for a link that leads out.
int open_directory(NameIndex& names, int root_fd, std::vector<std::string>& components);

// A folder held open, by the cache of walked folders and by whoever uses it:
// it stays open while in use, whatever the cache drops meanwhile.
struct OpenFolder {
    int fd = -1;
    explicit OpenFolder(int open_fd) : fd(open_fd) {}
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
};
using FolderHandle = std::shared_ptr<const OpenFolder>;

// The folders walked on one disk, held open by their path below its root, so
// that a path into a folder met before costs one fstatat a level, not a
// lookup, an open and a close. A folder is taken from here only while each
// folder on the way still holds, under the name walked, the very folder that
// was opened (device and inode, no link): a folder renamed, removed or put
// in another's place, by the machine or on the host, is walked again, and so
// is every folder reached through a link. The cache serves one disk: a new
// disk in the drive starts a new one.
class FolderCache {
  public:
    // The folder `components` names below `root_fd` (an empty list names the
    // root), as open_directory finds it; the real-case names are written back
    // into `components`. None, with errno, when it cannot be reached. The
    // folder's stat, when the walk took one, goes to `*folder_now` (else its
    // st_ino is 0).
    FolderHandle open(NameIndex& names, int root_fd, std::vector<std::string>& components,
                      struct stat* folder_now = nullptr);

  private:
    struct Folder {
        FolderHandle folder;
        std::string real; // its name in the folder above
        uint64_t device = 0, inode = 0;
    };
    static constexpr size_t max_folders = 64;
    FolderHandle root_;
    std::map<std::string, Folder> folders_; // by the upper-case path, "\DIR\SUB"
};

// Opens `name` (a real-case entry or a new name) in the directory reached by
// `parent` below `root_fd` with `flags` (O_CREAT allowed), never following a
// link out of the root, and without blocking (a FIFO opens at once, for the
// caller to refuse as no plain file). Returns an fd or -1 with errno.
int open_beneath(int root_fd, int dir_fd, const std::vector<std::string>& parent,
                 const std::string& name, int flags, unsigned mode);

// Renames `from` in `from_dir` to `to` in `to_dir` only while `to` is free
// (EEXIST otherwise), in one call where the host file system can, else after
// a look. 0, or -1 with errno.
int rename_if_free(int from_dir, const std::string& from, int to_dir, const std::string& to);

// The path of `components` below the root, '/'-separated, for host calls
// that take a root-relative path.
std::string join(const std::vector<std::string>& components);

// DOS packed date and time words for a host time, in local time; times
// before 1980 give 1 January 1980.
void to_dos_time(std::time_t t, uint16_t& date, uint16_t& time);
std::time_t from_dos_time(uint16_t date, uint16_t time);

// The DOS attribute bits of an open file: read-only from its permissions,
// hidden and system from the user.DOSATTRIB extended attribute as a Samba
// server stores it (a "0x.." text at its start), archive for plain files.
uint8_t dos_attributes(int fd, bool is_directory);

} // namespace pc::hostfs
