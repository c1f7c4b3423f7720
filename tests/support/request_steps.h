// Request sequences for the driver tests: a request block built from its
// fields, a step (a request with the buffer it reads or writes) and byte
// patterns to fill buffers with.
#pragma once

#include "drivers/common/request.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace request_steps {

inline drv::DriverRequest req(std::uint16_t command, std::uint16_t option = 0, std::uint16_t x1 = 0,
                              std::uint16_t y1 = 0, std::uint16_t x2 = 0, std::uint16_t y2 = 0,
                              std::uint16_t colour = 0, std::uint16_t aux1 = 0,
                              std::uint16_t aux2 = 0, std::uint16_t aux3 = 0) {
    drv::DriverRequest r{};
    r.command = command;
    r.option = option;
    r.x1 = x1;
    r.y1 = y1;
    r.x2 = x2;
    r.y2 = y2;
    r.colour = colour;
    r.aux1 = aux1;
    r.aux2 = aux2;
    r.aux3 = aux3;
    return r;
}

// One call: the request and, when the command reads or writes a buffer, its
// bytes (copied in before the call and compared after it).
struct Step {
    drv::DriverRequest request;
    std::vector<std::uint8_t> data;
};

inline Step call(drv::DriverRequest r, std::vector<std::uint8_t> data = {}) {
    return Step{r, std::move(data)};
}

// n bytes counting from `first` by `step`.
inline std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t first, std::uint8_t step) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(first + step * i);
    return v;
}

} // namespace request_steps
