// The entry stub's way into the driver core: it passes the request's far address as two
// 32-bit stack arguments (the core is 32-bit-operand code) and takes AX back.
#include "drivers/common/driver.h" // driver_entry

extern "C" std::uint16_t realmode_dispatch(std::uint32_t request_offset,
                                           std::uint32_t request_segment) {
    return OMBREL_DRIVER_NS::driver_entry(static_cast<std::uint16_t>(request_segment),
                                          static_cast<std::uint16_t>(request_offset));
}
