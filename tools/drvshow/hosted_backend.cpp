// The hosted back end: a driver's hosted build bound to its own machine.
#include "tools/drvshow/backend.h"

#include "drivers/ai8514/ai8514_hosted.h"  // drv8514
#include "drivers/common/hosted_drivers.h" // the drivers by name
#include "drivers/common/hosted_machine.h" // conventional memory and binding

namespace drvshow {

namespace {

// Runs a driver's hosted build against an emulated display and conventional memory that live in
// the same object. The factory below picks the driver entry points and says whether the Adapter
// Interface is attached. A caller then places a request block and its data with write_memory,
// passes the block's address to call, and looks at the result through read_memory or the display
// accessors.
class HostedBackend final : public DriverBackend {
  public:
    // needs_vga is tested first, so it decides the model even when with_interface is set; a driver
    // with neither gets an EGA.
    HostedBackend(hosted::DriverEntryPoints driver, bool with_interface)
        : display_(driver.needs_vga ? vga::Model::VgaV7
                   : with_interface ? vga::Model::Vga
                                    : vga::Model::Ega),
          machine_(&display_), driver_(driver), with_interface_(with_interface) {
        if (with_interface_) {
            machine_.attach_interface(&ai_);
        }
        driver_.reset();
    }

    void write_memory(std::uint16_t segment, std::uint16_t offset,
                      std::span<const std::uint8_t> bytes) override {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // The cast wraps the offset inside the segment: three bytes from FFFEh land at FFFEh,
            // FFFFh and 0000h.
            machine_.write8(segment, static_cast<std::uint16_t>(offset + i), bytes[i]);
        }
    }

    std::vector<std::uint8_t> read_memory(std::uint16_t segment, std::uint16_t offset,
                                          std::size_t count) override {
        std::vector<std::uint8_t> out(count);
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = machine_.read8(segment, static_cast<std::uint16_t>(offset + i));
        }
        return out;
    }

    std::uint16_t call(std::uint16_t segment, std::uint16_t offset) override {
        // The hosted accessors reach the bound machine only during the call.
        adapter::hosted_bind(&machine_);
        const std::uint16_t ax = driver_.entry(segment, offset);
        adapter::hosted_bind(nullptr);
        return ax;
    }

    const vga::Adapter& display() const override { return display_; }
    const ai8514::Interface* adapter_interface() const override {
        return with_interface_ ? &ai_ : nullptr;
    }

  private:
    // machine_ is given pointers to display_ and ai_, so both are declared before it and destroyed
    // after it.
    vga::Adapter display_;
    ai8514::Interface ai_;
    adapter::HostedMachine machine_;
    hosted::DriverEntryPoints driver_;
    bool with_interface_;
};

} // namespace

std::unique_ptr<DriverBackend> make_hosted_backend(std::string_view name) {
    // Matched before the lookup because only this driver is built with the interface attached.
    if (name == "drv8514") {
        return std::make_unique<HostedBackend>(hosted::drv8514(), true);
    }
    const auto driver = hosted::find_driver(name);
    if (!driver) {
        return nullptr;
    }
    return std::make_unique<HostedBackend>(*driver, false);
}

} // namespace drvshow
