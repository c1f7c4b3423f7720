// Collects the hosted drivers' entries; each lives in its own namespace.
#include "drivers/common/hosted_drivers.h"

#include <cstdint> // fixed-width types

namespace drvv7 {
std::uint16_t driver_entry(std::uint16_t, std::uint16_t);
void reset_state();
hosted::StateProbe probe_state();
} // namespace drvv7

namespace drvega {
std::uint16_t driver_entry(std::uint16_t, std::uint16_t);
void reset_state();
hosted::StateProbe probe_state();
} // namespace drvega

namespace hosted {

DriverEntryPoints drvv7() {
    return {"drvv7", ::drvv7::driver_entry, ::drvv7::reset_state, ::drvv7::probe_state, true};
}

DriverEntryPoints drvega() {
    return {"drvega", ::drvega::driver_entry, ::drvega::reset_state, ::drvega::probe_state, false};
}

std::optional<DriverEntryPoints> find_driver(std::string_view name) {
    if (name == "drvv7") {
        return drvv7();
    }
    if (name == "drvega") {
        return drvega();
    }
    return std::nullopt;
}

} // namespace hosted
