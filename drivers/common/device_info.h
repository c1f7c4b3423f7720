// The device information record of the three drivers: thirteen words that
// QueryInfo hands out one at a time.
#pragma once

#include <cstdint> // fixed-width item type

namespace drv {

// Item numbers of the record.
enum InfoItem : std::uint16_t {
    kInfoGraphicsMode = 0, // BIOS mode of the graphics mode (0: none)
    kInfoTextMode = 1,     // BIOS mode SetMode option 0 selects (0: none)
    kInfoXMin = 2,
    kInfoXMax = 3,
    kInfoYMin = 4,
    kInfoYMax = 5,
    kInfoWidth = 6,
    kInfoHeight = 7,
    kInfoCellWidth = 8,
    kInfoCellHeight = 9,
    kInfoExtraA = 10, // constants the host program interprets
    kInfoExtraB = 11,
    kInfoExtraC = 12,
    kInfoItemCount = 13,
};

struct DeviceInfo {
    std::uint16_t item[kInfoItemCount];
};

static_assert(sizeof(DeviceInfo) == 26);

constexpr DeviceInfo kDeviceInfoV7 = {{0x65, 3, 0, 1023, 0, 767, 1024, 768, 8, 16, 8, 8, 16}};
constexpr DeviceInfo kDeviceInfoEga = {{0x10, 3, 0, 639, 0, 349, 640, 350, 8, 12, 8, 8, 16}};
constexpr DeviceInfo kDeviceInfo8514 = {{0, 0, 0, 1023, 0, 767, 1024, 768, 8, 16, 8, 8, 16}};

} // namespace drv
