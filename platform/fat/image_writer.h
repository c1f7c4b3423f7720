// Writes a fresh FAT12 floppy image in one pass: the boot sector with its BIOS parameter block
// and a short boot program that says the disk cannot start DOS, the two FATs, the root
// directory with the volume label, and every file and directory laid out contiguously in the
// order given. Nothing of the image depends on the clock: every date is the caller's.
#pragma once

#include "platform/fat/format.h"

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fat {

// One file of the image. `path` is upper case, its parts 8.3 DOS names separated by
// backslashes ("SUB\\FILE.EXT"); the directories on the way are made as they are needed.
struct ImageFile {
    std::string path;
    std::span<const uint8_t> bytes;
    uint32_t ftime; // DOS date in the high 16 bits, time in the low 16 bits
};

struct ImageContents {
    std::array<char, 11> volume_label; // blank: no label
    uint32_t serial;
    uint32_t ftime; // of the label and of the directories
    std::vector<ImageFile> files;
};

// What the contents take of a format: data clusters (files and subdirectories) and entries of
// the root directory (the label's included).
struct Usage {
    uint32_t clusters = 0;
    uint32_t root_entries = 0;
};
Usage usage_of(const Format& format, const ImageContents& contents);

// The image, image_bytes(format) long. Throws std::length_error when the contents do not fit
// (see usage_of) and std::invalid_argument for a path that is not of 8.3 parts or names a file
// twice or a file where a directory goes.
std::vector<uint8_t> write_image(const Format& format, const ImageContents& contents);

// The message the boot sector prints when a PC is started from the disk.
inline constexpr std::string_view not_a_system_disk =
    "This is not a system disk. Insert a DOS disk and press any key.";

// A volume label from text in code page 437: upper case, only the characters DOS takes in a
// label (accented letters as their ASCII letters, other characters above 7Fh dropped), the
// first 11 of them, padded with blanks.
std::array<char, 11> volume_label(std::string_view text);

// A volume serial number made from the label and the date, as DOS makes one from the clock.
uint32_t volume_serial(const std::array<char, 11>& label, uint32_t ftime);

} // namespace fat
