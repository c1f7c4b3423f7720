// The constants that tell the two planar drivers apart. The build defines
// exactly one of OMBREL_PLANAR_V7 (1024 x 768, banked) and OMBREL_PLANAR_EGA
// (640 x 350); everything else is the same source.
#pragma once

#include "drivers/common/device_info.h" // the device records

#include <cstdint> // fixed-width types

namespace planar_config {

#if defined(OMBREL_PLANAR_V7) && !defined(OMBREL_PLANAR_EGA)
constexpr std::uint16_t kPitch = 128;     // bytes per line
constexpr bool kBanked = true;            // two 64 KB banks through sequencer 0F6h
constexpr std::uint16_t kCellHeight = 16; // text cell height in lines
constexpr drv::DeviceInfo kDeviceInfo = drv::kDeviceInfoV7;
#elif defined(OMBREL_PLANAR_EGA) && !defined(OMBREL_PLANAR_V7)
constexpr std::uint16_t kPitch = 80;
constexpr bool kBanked = false;
constexpr std::uint16_t kCellHeight = 12;
constexpr drv::DeviceInfo kDeviceInfo = drv::kDeviceInfoEga;
#else
#error "define exactly one of OMBREL_PLANAR_V7 and OMBREL_PLANAR_EGA"
#endif

static_assert(kDeviceInfo.item[drv::kInfoWidth] == kPitch * 8);
static_assert(kDeviceInfo.item[drv::kInfoCellHeight] == kCellHeight);
// With banking, a 64 KB window must hold whole lines so that no line
// straddles two banks and a line step's carry marks the crossing.
static_assert(!kBanked || 65536 % kPitch == 0);
// Without banking, the whole plane must fit in the window.
static_assert(kBanked || std::uint32_t{kPitch} * kDeviceInfo.item[drv::kInfoHeight] <= 65536);

} // namespace planar_config
