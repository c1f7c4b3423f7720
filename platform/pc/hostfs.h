// Where DOS paths meet the host's file system. Every lookup starts from a
// handle on a drive's folder and walks one component at a time, so that no
// DOS path (from a script or a library header) can reach outside the folder:
// ".." at the root stays at the root and a symbolic link is only followed
// while it stays beneath the folder.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace pc::hostfs {

// The names DOS treats as devices in every folder, with any extension.
enum class Device : uint8_t { None, Nul, Con, Aux, Prn };
Device device_name(const std::string& component);

// Splits the part of a DOS path after its drive into components, starting
// from `cwd` ("\DIR\SUB" or "") unless the path begins with a separator.
// "." is dropped and ".." removes the previous component (none at the root).
// Returns false for a component that DOS would refuse (wild cards, control
// characters, an empty name between two dots and the like).
bool split_dos_path(const std::string& cwd, const std::string& path, std::vector<std::string>& out);

// The entry of `dir_fd` whose name equals `name` ignoring case, or "" when
// there is none.
std::string find_entry(int dir_fd, const std::string& name);

// Opens the directory reached by `components` below `root_fd` (the real-case
// names are written back into `components`). Returns an fd or -1 with errno:
// ENOENT / ENOTDIR for a missing folder, EXDEV for a link that leads out.
int open_directory(int root_fd, std::vector<std::string>& components);

// Opens `name` (a real-case entry or a new name) in the directory reached by
// `parent` below `root_fd` with `flags` (O_CREAT allowed), never following a
// link out of the root. Returns an fd or -1 with errno.
int open_beneath(int root_fd, int dir_fd, const std::vector<std::string>& parent,
                 const std::string& name, int flags, unsigned mode);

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
