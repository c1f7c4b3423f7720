// The driver's entry: finds the command's handler and runs it.
#include "drivers/common/driver.h"

namespace OMBREL_DRIVER_NS {

adapter::FarPtr current_request;

std::uint16_t driver_entry(std::uint16_t request_segment, std::uint16_t request_offset) {
    current_request = adapter::FarPtr{request_offset, request_segment};
    std::uint16_t command = req_word(drv::kReqCommand);
    if (command == drv::kCmdSetPatternAlias) {
        command = drv::kCmdSetPattern;
    }
    if (command >= drv::kCmdCount) {
        return drv::kNotHandled;
    }
    driver_data.handlers[command]();
    return 0;
}

} // namespace OMBREL_DRIVER_NS
