// The hosted back end: a driver's hosted build bound to its own machine.
#include "tools/drvshow/backend.h"

#include "drivers/common/hosted_drivers.h" // the drivers by name
#include "drivers/common/hosted_machine.h" // conventional memory and binding

namespace drvshow {

namespace {

class HostedBackend final : public DriverBackend {
  public:
    explicit HostedBackend(hosted::DriverEntryPoints driver)
        : display_(driver.needs_vga ? vga::Model::Vga : vga::Model::Ega), machine_(&display_),
          driver_(driver) {
        driver_.reset();
    }

    void write_memory(std::uint16_t segment, std::uint16_t offset,
                      std::span<const std::uint8_t> bytes) override {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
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

  private:
    vga::Adapter display_;
    adapter::HostedMachine machine_;
    hosted::DriverEntryPoints driver_;
};

} // namespace

std::unique_ptr<DriverBackend> make_hosted_backend(std::string_view name) {
    const auto driver = hosted::find_driver(name);
    if (!driver) {
        return nullptr;
    }
    return std::make_unique<HostedBackend>(*driver);
}

} // namespace drvshow
