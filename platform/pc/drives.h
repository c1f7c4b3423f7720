// Drives A: to Z: as folders of the host: a fixed disk is one folder, a
// removable drive holds a list of media (each a folder) of which one or none
// is inserted. A medium may be an image file of a FAT volume instead of a
// folder; the drive then holds the image's volume while it is inserted.
#pragma once

#include "platform/fat/volume.h"
#include "platform/pc/hostfs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc {

// Nominal capacities of diskettes, and what DOS's free-space function reports
// for them in total (clusters x bytes per cluster).
enum class Capacity : uint8_t { Folder, K360, K720, M1_2, M1_44 };

struct Medium {
    std::string folder; // the folder, or the image file
    bool write_protected = false;
    Capacity capacity = Capacity::Folder;
    // A test's "fill the medium": the total size it behaves as having, in
    // bytes (0: its nominal capacity, or the host's space for a folder).
    uint64_t fill_total = 0;
    bool image = false; // an image file of a FAT volume (found when the drive is mapped)
};

// Parses "360K", "720K", "1.2M" or "1.44M" (any case).
std::optional<Capacity> parse_capacity(const std::string& text);

struct DiskGeometry {
    uint16_t sectors_per_cluster;
    uint16_t bytes_per_sector;
    uint16_t total_clusters;
};
// The layout DOS reports for a formatted diskette of that capacity.
DiskGeometry diskette_geometry(Capacity capacity);

struct Drive {
    bool removable = false;
    std::vector<Medium> media; // a fixed disk has exactly one
    int inserted = -1;         // index into media, -1 when none
    // Moves at every disk put in or taken out (from 1 at mapping): the
    // change line a program may ask about.
    uint32_t disk_changes = 0;
    int root_fd = -1;            // the inserted medium's folder, open
    std::string root_path;       // and its absolute host path
    std::string cwd;             // current directory, "" for the root, else "\DIR\SUB"
    hostfs::FolderCache folders; // the inserted folder's folders walked, held open
    // The inserted medium when it is an image: its volume, the image file
    // open to write changes back, and why the image cannot serve ("" when
    // it can: damage found on insertion, or met since).
    std::optional<fat::Volume> volume;
    int image_fd = -1;
    std::string image_fault;

    const Medium* medium() const { return inserted >= 0 ? &media[inserted] : nullptr; }
};

} // namespace pc
