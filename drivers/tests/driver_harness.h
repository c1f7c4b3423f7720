// A hosted driver on its own machine, for tests: the emulated adapter, the
// conventional memory, the request block at 1000h:0000h and data buffers at
// 2000h:0000h, and a call per command.
#pragma once

#include "drivers/common/hosted_drivers.h"
#include "drivers/common/hosted_machine.h"
#include "drivers/common/request.h"
#include "platform/vga/vga.h"

#include <cstdint>
#include <vector>

namespace drvtest {

class Harness {
  public:
    static constexpr std::uint16_t kRequestSegment = 0x1000;
    static constexpr std::uint16_t kDataSegment = 0x2000;

    Harness(hosted::DriverEntryPoints driver, vga::Model model)
        : display_(model), machine_(&display_), driver_(driver) {
        adapter::hosted_bind(&machine_);
        driver_.reset();
    }
    ~Harness() { adapter::hosted_bind(nullptr); }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    vga::Adapter& display() { return display_; }
    adapter::HostedMachine& machine() { return machine_; }
    hosted::StateProbe state() const { return driver_.probe(); }

    // Runs one request; the block as the driver left it is in last().
    std::uint16_t call(drv::DriverRequest r) {
        machine_.put_request(kRequestSegment, 0, r);
        const std::uint16_t ax = driver_.entry(kRequestSegment, 0);
        last_ = machine_.get_request(kRequestSegment, 0);
        return ax;
    }
    const drv::DriverRequest& last() const { return last_; }

    // A request with `data` pointing at kDataSegment:`data_offset`.
    static drv::DriverRequest request(std::uint16_t command, std::uint16_t option = 0,
                                      std::uint16_t data_offset = 0) {
        drv::DriverRequest r{};
        r.command = command;
        r.option = option;
        r.data_offset = data_offset;
        r.data_segment = kDataSegment;
        return r;
    }

    void put_data(std::uint16_t offset, const std::vector<std::uint8_t>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            machine_.write8(kDataSegment, static_cast<std::uint16_t>(offset + i), bytes[i]);
        }
    }
    std::vector<std::uint8_t> data(std::uint16_t offset, std::size_t count) const {
        std::vector<std::uint8_t> out(count);
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = machine_.read8(kDataSegment, static_cast<std::uint16_t>(offset + i));
        }
        return out;
    }

    std::uint16_t query(std::uint16_t item) {
        call(request(drv::kCmdQueryInfo, item));
        return last_.result;
    }
    void set_mode(std::uint16_t option, std::uint16_t aux1 = 0) {
        auto r = request(drv::kCmdSetMode, option);
        r.aux1 = aux1;
        call(r);
    }
    void put_pixel(std::uint16_t x, std::uint16_t y, std::uint16_t colour) {
        auto r = request(drv::kCmdPutPixel);
        r.x1 = x;
        r.y1 = y;
        r.colour = colour;
        call(r);
    }
    void fill(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
              std::uint16_t colour) {
        auto r = request(drv::kCmdFillRect);
        r.x1 = x1;
        r.y1 = y1;
        r.x2 = x2;
        r.y2 = y2;
        r.colour = colour;
        call(r);
    }
    void set_pattern(const std::vector<std::uint8_t>& pattern, std::uint16_t command = 13) {
        put_data(0x8000, pattern);
        call(request(command, 0, 0x8000));
    }
    // ReadBlock or WriteBlock with the buffer at data offset `buffer`.
    void block(std::uint16_t command, std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
               std::uint16_t y2, std::uint16_t buffer) {
        auto r = request(command, 0, buffer);
        r.x1 = x1;
        r.y1 = y1;
        r.x2 = x2;
        r.y2 = y2;
        call(r);
    }
    void move(std::uint16_t kind, std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
              std::uint16_t y2, std::uint16_t width, std::uint16_t height) {
        auto r = request(drv::kCmdMoveBlock, kind);
        r.x1 = x1;
        r.y1 = y1;
        r.x2 = x2;
        r.y2 = y2;
        r.aux1 = width;
        r.aux2 = height;
        call(r);
    }
    void bitmap(std::uint16_t mode, std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
                std::uint16_t y2, std::uint16_t colour, std::uint16_t stride,
                std::uint16_t data_offset) {
        auto r = request(drv::kCmdPutBitmap, mode, data_offset);
        r.x1 = x1;
        r.y1 = y1;
        r.x2 = x2;
        r.y2 = y2;
        r.colour = colour;
        r.aux1 = stride;
        call(r);
    }
    void palette_set(std::uint16_t index, std::uint16_t red, std::uint16_t green,
                     std::uint16_t blue) {
        auto r = request(drv::kCmdPalette, 1);
        r.colour = index;
        r.aux1 = red;
        r.aux2 = green;
        r.aux3 = blue;
        call(r);
    }
    // Palette option 2: the shadow entry as (red, green, blue).
    std::vector<std::uint16_t> palette_get(std::uint16_t index) {
        auto r = request(drv::kCmdPalette, 2);
        r.colour = index;
        call(r);
        return {last_.aux1, last_.aux2, last_.aux3};
    }

  private:
    vga::Adapter display_;
    adapter::HostedMachine machine_;
    hosted::DriverEntryPoints driver_;
    drv::DriverRequest last_{};
};

} // namespace drvtest
