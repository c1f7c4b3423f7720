// The commands that work the same way in every driver: device information,
// block size, fill pattern and upper character set.
#include "drivers/common/driver.h"

namespace OMBREL_DRIVER_NS {

// The pattern starts solid, the upper set at B, the shadow at the default
// sixteen-colour palette.
constexpr DriverState kInitialDriverStateValue = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    0,
    {{0, 0, 0},
     {0, 0, 42},
     {0, 42, 0},
     {0, 42, 42},
     {42, 0, 0},
     {42, 0, 42},
     {42, 21, 0},
     {42, 42, 42},
     {21, 21, 21},
     {21, 21, 63},
     {21, 63, 21},
     {21, 63, 63},
     {63, 21, 21},
     {63, 21, 63},
     {63, 63, 21},
     {63, 63, 63}},
};

const DriverState kInitialDriverState = kInitialDriverStateValue;
DriverState driver_state = kInitialDriverStateValue;

// QueryInfo: one item of the device record. Items past the record are
// outside the interface; the result is then left as it was.
void cmd_query_info() {
    const std::uint16_t item = req_word(drv::kReqOption);
    if (item < drv::kInfoItemCount) {
        req_set_word(drv::kReqResult, driver_data.info.item[item]);
    }
}

// BlockSize: the bytes ReadBlock needs for the rectangle, four planes, kept
// to 16 bits like every other word of the interface.
void cmd_block_size() {
    const std::uint16_t columns =
        static_cast<std::uint16_t>(req_word(drv::kReqX2) - req_word(drv::kReqX1) + 1);
    const std::uint16_t lines =
        static_cast<std::uint16_t>(req_word(drv::kReqY2) - req_word(drv::kReqY1) + 1);
    req_set_word(drv::kReqResult, static_cast<std::uint16_t>(columns * lines * 4u));
}

// SetPattern: 32 bytes from `data` become the fill pattern.
void cmd_set_pattern() {
    const adapter::FarPtr data = req_data();
    for (std::uint16_t i = 0; i < 32; ++i) {
        driver_state.pattern[i] =
            adapter::far_read8(data.segment, static_cast<std::uint16_t>(data.offset + i));
    }
}

// SelectUpperSet: which set DrawCellText takes codes 128-255 from.
void cmd_select_upper_set() {
    driver_state.upper_set = req_word(drv::kReqOption) != 0 ? 1 : 0;
}

} // namespace OMBREL_DRIVER_NS
