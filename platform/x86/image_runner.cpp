// Request blocks and host buffers in and out of the emulated machine.
#include "platform/x86/image_runner.h"

#include <cstring>   // std::memcpy of the request block
#include <stdexcept> // std::runtime_error

namespace x86 {

namespace {

// Carries one driver call across the host boundary: the buffers go into fixed segments, the
// request block follows with pointers to them, and after the far call all of it is copied back
// over the caller's objects. One machine serves every run, so emulated memory carries over from
// call to call.
std::vector<std::uint8_t> load(const std::string& path) {
    return read_file(path);
}

} // namespace

// The display must be constructed before the machine, which keeps a pointer to it; member order
// ensures this.
ImageRunner::ImageRunner(const std::string& path, vga::Adapter& adapter,
                         AdapterInterface* adapter_interface)
    : display_(adapter), machine_(load(path), display_, adapter_interface) {}

std::uint16_t ImageRunner::run(drv::DriverRequest& request, std::span<std::uint8_t> data,
                               std::span<std::uint8_t> attrs) {
    // Exactly 65536 bytes still fits; one more would wrap to offset 0 and overwrite the start.
    if (data.size() > 0x10000 || attrs.size() > 0x10000) {
        throw std::runtime_error("x86 image runner: a buffer is larger than one segment");
    }
    // With an empty buffer, the request's pointer fields reach the driver as the caller set them.
    if (!data.empty()) {
        request.data_offset = 0;
        request.data_segment = DriverMachine::data_segment;
        machine_.write(DriverMachine::data_segment, 0, data);
    }
    if (!attrs.empty()) {
        request.attrs_offset = 0;
        request.attrs_segment = DriverMachine::attrs_segment;
        machine_.write(DriverMachine::attrs_segment, 0, attrs);
    }
    // The block's layout is fixed by static_asserts and both sides are little-endian.
    RequestBlock block;
    static_assert(sizeof block == sizeof request);
    std::memcpy(block.data(), &request, sizeof request);

    last_ = machine_.call(block);
    // Throwing before the copy-back leaves the host buffers untouched, though the request's
    // pointers may already be re-aimed.
    if (!last_.fault.empty()) {
        throw std::runtime_error("x86 image runner: " + last_.fault);
    }
    block = machine_.request();
    std::memcpy(&request, block.data(), sizeof request);
    if (!data.empty()) {
        const auto back = machine_.read(DriverMachine::data_segment, 0, data.size());
        std::memcpy(data.data(), back.data(), back.size());
    }
    if (!attrs.empty()) {
        const auto back = machine_.read(DriverMachine::attrs_segment, 0, attrs.size());
        std::memcpy(attrs.data(), back.data(), back.size());
    }
    return last_.ax;
}

} // namespace x86
