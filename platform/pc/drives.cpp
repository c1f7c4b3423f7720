/*
 * Turns a written diskette size into a Capacity, and a Capacity into the cluster layout from which
 * space limits and free space are worked out.
 */
#include "platform/pc/drives.h"

namespace pc {

// The whole text must match: "1.44m" is accepted, but "360" or "360K " with a trailing blank gives
// no value.
std::optional<Capacity> parse_capacity(const std::string& text) {
    std::string t;
    for (char c : text)
        t += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (t == "360K")
        return Capacity::K360;
    if (t == "720K")
        return Capacity::K720;
    if (t == "1.2M")
        return Capacity::M1_2;
    if (t == "1.44M")
        return Capacity::M1_44;
    return std::nullopt;
}

DiskGeometry diskette_geometry(Capacity capacity) {
    switch (capacity) {
    case Capacity::K360:
        return {2, 512, 354}; // 362,496 bytes
    case Capacity::K720:
        return {2, 512, 713}; // 730,112 bytes
    case Capacity::M1_2:
        return {1, 512, 2371}; // 1,213,952 bytes
    case Capacity::M1_44:
        return {1, 512, 2847}; // 1,457,664 bytes
    case Capacity::Folder:
        break;
    }
    // A folder has no fixed layout, so callers test for it before dividing by a cluster size.
    return {0, 0, 0};
}

} // namespace pc
