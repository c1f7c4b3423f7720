// The standard DOS floppy formats and the arithmetic of their FAT12 layout: where the FATs,
// the root directory and the data area start, and how many clusters a file takes.
// Shared by mkdist, which writes images, and the PC model, which mounts them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace fat {

// One DOS format, as its boot sector's BIOS parameter block describes it.
struct Format {
    std::string_view capacity; // as a manifest and the launcher name it: "360K", "1.44M"
    uint16_t bytes_per_sector;
    uint8_t sectors_per_cluster;
    uint16_t reserved_sectors;
    uint8_t fat_count;
    uint16_t root_entries;
    uint16_t total_sectors;
    uint8_t media; // the media descriptor byte, also the FAT's first byte
    uint16_t sectors_per_fat;
    uint16_t sectors_per_track;
    uint16_t heads;
};

inline constexpr std::array<Format, 4> floppy_formats{{
    {"360K", 512, 2, 1, 2, 112, 720, 0xFD, 2, 9, 2},
    {"720K", 512, 2, 1, 2, 112, 1440, 0xF9, 3, 9, 2},
    {"1.2M", 512, 1, 1, 2, 224, 2400, 0xF9, 7, 15, 2},
    {"1.44M", 512, 1, 1, 2, 224, 2880, 0xF0, 9, 18, 2},
}};

// The format of that capacity, or null.
constexpr const Format* format_for(std::string_view capacity) {
    for (const Format& format : floppy_formats)
        if (format.capacity == capacity)
            return &format;
    return nullptr;
}

constexpr uint32_t image_bytes(const Format& f) {
    return uint32_t{f.total_sectors} * f.bytes_per_sector;
}
constexpr uint32_t cluster_bytes(const Format& f) {
    return uint32_t{f.sectors_per_cluster} * f.bytes_per_sector;
}
constexpr uint32_t first_fat_sector(const Format& f) {
    return f.reserved_sectors;
}
constexpr uint32_t first_root_sector(const Format& f) {
    return f.reserved_sectors + uint32_t{f.fat_count} * f.sectors_per_fat;
}
constexpr uint32_t root_sectors(const Format& f) {
    return (uint32_t{f.root_entries} * 32 + f.bytes_per_sector - 1) / f.bytes_per_sector;
}
constexpr uint32_t first_data_sector(const Format& f) {
    return first_root_sector(f) + root_sectors(f);
}
// Clusters of the data area; cluster numbers run from 2 to data_clusters + 1.
constexpr uint32_t data_clusters(const Format& f) {
    return (f.total_sectors - first_data_sector(f)) / f.sectors_per_cluster;
}
// Clusters a file of that many bytes takes (an empty file takes none).
constexpr uint32_t clusters_for(const Format& f, uint64_t bytes) {
    return static_cast<uint32_t>((bytes + cluster_bytes(f) - 1) / cluster_bytes(f));
}

static_assert(data_clusters(floppy_formats[0]) == 354);
static_assert(data_clusters(floppy_formats[1]) == 713);
static_assert(data_clusters(floppy_formats[2]) == 2371);
static_assert(data_clusters(floppy_formats[3]) == 2847);

} // namespace fat
