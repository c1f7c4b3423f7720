// The parts of the machine that its own source files share.
#pragma once

#include "platform/pc/hostfs.h"
#include "platform/pc/machine.h"

#include <ctime>
#include <string>
#include <vector>

namespace pc {

struct Machine::OpenFile {
    int fd = -1; // -1 for a device
    hostfs::Device device = hostfs::Device::None;
    int drive = 0;
    int medium = 0; // the medium of the drive it was opened on
    DosAccess access = DOS_READ;
    DosTranslation translation = DOS_BINARY;
    bool at_end = false;         // a text read met Ctrl-Z
    std::string ahead;           // text reads: bytes read from the host, not yet given
    size_t ahead_pos = 0;        // the next of them
    bool time_set = false;       // set_ftime waits for the close
    uint16_t date = 0, time = 0; // what it set
    // The file's time as open found it, kept while nothing is written
    // through the handle, as DOS keeps the directory entry's.
    bool opened_time_known = false;
    std::time_t opened_time = 0;
    // A file on an image: its directory entry, kept current, and the position.
    bool on_image = false;
    fat::Entry entry;
    uint32_t position = 0;
};

// "" when the file is an image of a FAT volume, else why not, naming it.
std::string check_image(const std::string& path);

// A DOS path taken apart and found on the host.
struct Machine::Resolved {
    int drive = 0;
    hostfs::Device device = hostfs::Device::None;
    std::vector<std::string> parent;    // real-case names of the folders
    std::vector<std::string> asked;     // the same as the path gave them
    hostfs::FolderHandle parent_folder; // the folder that holds `name`, held open
    int parent_fd = -1;                 // its fd
    struct stat parent_now {};          // its stat as the lookup took it (st_ino 0: none)
    std::string name;                   // real-case entry name, or the new name in upper case
    bool exists = false;
    // On an image: the directory that holds `name`, and its entry when it exists.
    uint32_t directory = fat::root_directory;
    fat::Entry entry;

    const struct stat* parent_stat() const { return parent_now.st_ino ? &parent_now : nullptr; }

    Resolved() = default;
    Resolved(const Resolved&) = delete;
    Resolved& operator=(const Resolved&) = delete;
    ~Resolved();
};

} // namespace pc
