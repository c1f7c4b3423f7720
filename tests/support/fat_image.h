// Floppy images for tests, made and checked by the host's FAT tools:
// mkfs.fat formats, mcopy fills, fsck.fat judges.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

// A fresh FAT12 image of `kilobytes` (360, 720, 1200, 1440) at `image`
// holding the tree of `folder` ("" for none). Returns false when a tool fails.
inline bool make_floppy_image(const std::string& image, int kilobytes,
                              const std::string& folder = "", const std::string& label = "") {
    std::filesystem::remove(image);
    std::string format = "mkfs.fat -C " + (label.empty() ? "" : "-n '" + label + "' ") + "'" +
                         image + "' " + std::to_string(kilobytes) + " >/dev/null";
    if (std::system(format.c_str()) != 0)
        return false;
    if (folder.empty() || std::filesystem::is_empty(folder))
        return true;
    std::string fill = "cd '" + folder + "' && MTOOLS_SKIP_CHECK=1 mcopy -i '" + image +
                       "' -s -Q -m * :: >/dev/null";
    return std::system(fill.c_str()) == 0;
}

// The whole tree of an image copied out to `folder` (which must exist).
inline bool extract_floppy_image(const std::string& image, const std::string& folder) {
    std::string copy = "MTOOLS_SKIP_CHECK=1 mcopy -i '" + image + "' -s -n -Q -m '::*' '" + folder +
                       "' >/dev/null 2>&1";
    return std::system(copy.c_str()) == 0;
}

// fsck.fat's verdict, changing nothing: true when the image is sound.
inline bool fsck_clean(const std::string& image) {
    std::string check = "fsck.fat -n '" + image + "' >/dev/null 2>&1";
    return std::system(check.c_str()) == 0;
}

} // namespace testing_support
