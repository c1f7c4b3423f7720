// A hosted driver on its own machine, for tests: the emulated adapter, the
// conventional memory, the request block at 1000h:0000h and data buffers at
// 2000h:0000h, and a call per command.
#pragma once

#include "drivers/common/hosted_drivers.h"
#include "drivers/common/hosted_machine.h"
#include "drivers/common/request.h"
#include "platform/vga/vga.h"
#include "tests/support/request_steps.h"

#include <cstdint>
#include <vector>

namespace drvtest {

// Drives one driver through its entry point on an emulated machine, so a test can issue a command
// and inspect its effects. The drawing helpers build a request and pass it to call(), which places
// the block in conventional memory, runs the driver and reads the block back. Data travels
// separately: put_data() has to fill the buffer before a command that reads it, and data() fetches
// what a command left there. The helpers drop the returned AX, so a test that needs it uses call()
// directly.
class Harness {
  public:
    static constexpr std::uint16_t kRequestSegment = 0x1000;
    static constexpr std::uint16_t kDataSegment = 0x2000;

    // The machine is bound before the reset, so adapter access made during the reset already has a
    // machine behind it.
    Harness(hosted::DriverEntryPoints driver, vga::Model model)
        : display_(model), machine_(&display_), driver_(driver) {
        adapter::hosted_bind(&machine_);
        driver_.reset();
    }
    // Unbinding runs before the members are destroyed, so the binding does not outlive machine_.
    ~Harness() { adapter::hosted_bind(nullptr); }
    // machine_ holds the address of display_ and the binding holds that of machine_; a copied
    // harness would still refer to the original's objects.
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    vga::Adapter& display() { return display_; }
    adapter::HostedMachine& machine() { return machine_; }
    hosted::StateProbe state() const { return driver_.probe(); }

    // Runs one request; the block as the driver left it is in last().
    std::uint16_t call(drv::DriverRequest r) {
        machine_.put_request(kRequestSegment, 0, r);
        const std::uint16_t ax = driver_.entry(kRequestSegment, 0);
        // Replaced on every call, so results have to be read from last() before the next command,
        // including one issued by a helper.
        last_ = machine_.get_request(kRequestSegment, 0);
        return ax;
    }
    const drv::DriverRequest& last() const { return last_; }

    // A request with `data` pointing at kDataSegment:`data_offset`.
    static drv::DriverRequest request(std::uint16_t command, std::uint16_t option = 0,
                                      std::uint16_t data_offset = 0) {
        return with_data(req(command, option), data_offset);
    }
    // A request of these fields, `data` pointing at kDataSegment:0.
    template <typename... Fields> static drv::DriverRequest req(Fields... fields) {
        // The cast lets tests pass plain int values; each is reduced to 16 bits, so -1 arrives as
        // FFFFh.
        return with_data(request_steps::req(static_cast<std::uint16_t>(fields)...), 0);
    }
    static drv::DriverRequest with_data(drv::DriverRequest r, std::uint16_t data_offset) {
        r.data_offset = data_offset;
        r.data_segment = kDataSegment;
        return r;
    }

    void put_data(std::uint16_t offset, const std::vector<std::uint8_t>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // The offset wraps within the segment: starting at FFFFh, the second byte lands at
            // offset 0.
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
        // This is the block's result field, not the AX that call() returns.
        return last_.result;
    }
    void set_mode(std::uint16_t option, std::uint16_t aux1 = 0) {
        call(req(drv::kCmdSetMode, option, 0, 0, 0, 0, 0, aux1));
    }
    void put_pixel(std::uint16_t x, std::uint16_t y, std::uint16_t colour) {
        call(req(drv::kCmdPutPixel, 0, x, y, 0, 0, colour));
    }
    void fill(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
              std::uint16_t colour) {
        call(req(drv::kCmdFillRect, 0, x1, y1, x2, y2, colour));
    }
    void set_pattern(const std::vector<std::uint8_t>& pattern, std::uint16_t command = 13) {
        // The pattern overwrites whatever the data segment holds from 8000h on, so other buffers
        // in use should stay clear of it.
        put_data(0x8000, pattern);
        call(request(command, 0, 0x8000));
    }
    // ReadBlock or WriteBlock with the buffer at data offset `buffer`.
    void block(std::uint16_t command, std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
               std::uint16_t y2, std::uint16_t buffer) {
        call(with_data(req(command, 0, x1, y1, x2, y2), buffer));
    }
    void move(std::uint16_t kind, std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
              std::uint16_t y2, std::uint16_t width, std::uint16_t height) {
        call(req(drv::kCmdMoveBlock, kind, x1, y1, x2, y2, 0, width, height));
    }
    void bitmap(std::uint16_t mode, std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
                std::uint16_t y2, std::uint16_t colour, std::uint16_t stride,
                std::uint16_t data_offset) {
        call(with_data(req(drv::kCmdPutBitmap, mode, x1, y1, x2, y2, colour, stride), data_offset));
    }
    void palette_set(std::uint16_t index, std::uint16_t red, std::uint16_t green,
                     std::uint16_t blue) {
        // The index travels in the field that carries the colour in drawing requests, and red,
        // green and blue follow in aux1 to aux3, where palette_get() reads them.
        call(req(drv::kCmdPalette, 1, 0, 0, 0, 0, index, red, green, blue));
    }
    // Palette option 2: the shadow entry as (red, green, blue).
    std::vector<std::uint16_t> palette_get(std::uint16_t index) {
        call(req(drv::kCmdPalette, 2, 0, 0, 0, 0, index));
        return {last_.aux1, last_.aux2, last_.aux3};
    }

  private:
    // Declared ahead of machine_, whose initialiser takes its address; members are built in this
    // order and destroyed in reverse.
    vga::Adapter display_;
    adapter::HostedMachine machine_;
    hosted::DriverEntryPoints driver_;
    drv::DriverRequest last_{};
};

} // namespace drvtest
