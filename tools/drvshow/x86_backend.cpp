// The image back end: a driver's real-mode image loaded into the emulated PC of platform/x86,
// with the emulated EGA/VGA behind its ports, video window and INT 10h and, for drv8514, the
// emulated Adapter Interface behind INT 7Fh.
#include "tools/drvshow/backend.h"

#include "platform/x86/ai_interface.h" // the interface as the machine's INT 7Fh
#include "platform/x86/machine.h"      // DriverMachine
#include "platform/x86/vga_display.h"  // the adapter as the machine's display

#include <stdexcept> // std::runtime_error

namespace drvshow {

namespace {

// The image sits at 2000h:0000h and the script's buffers begin at 3000h, so an image must
// fit in one 64 KB segment (the planar drivers and drv8514 need a few kilobytes).
std::vector<std::uint8_t> load_image(const std::string& path) {
    std::vector<std::uint8_t> file = x86::read_file(path);
    constexpr std::size_t header_bytes = 512;
    if (file.size() > header_bytes + 0x10000) {
        throw std::runtime_error(path + " is too large for drvshow's memory layout");
    }
    return file;
}

class X86Backend final : public DriverBackend {
  public:
    X86Backend(vga::Model model, bool with_interface, const std::string& path)
        : display_(model), devices_(display_), binding_(ai_),
          machine_(load_image(path), devices_, with_interface ? &binding_ : nullptr),
          with_interface_(with_interface) {}

    void write_memory(std::uint16_t segment, std::uint16_t offset,
                      std::span<const std::uint8_t> bytes) override {
        machine_.write(segment, offset, bytes);
    }

    std::vector<std::uint8_t> read_memory(std::uint16_t segment, std::uint16_t offset,
                                          std::size_t count) override {
        return machine_.read(segment, offset, count);
    }

    std::uint16_t call(std::uint16_t segment, std::uint16_t offset) override {
        const x86::CallResult r = machine_.call(segment, offset);
        if (!r.fault.empty()) {
            throw std::runtime_error("the driver image faulted: " + r.fault);
        }
        return r.ax;
    }

    const vga::Adapter& display() const override { return display_; }
    const ai8514::Interface* adapter_interface() const override {
        return with_interface_ ? &ai_ : nullptr;
    }

  private:
    vga::Adapter display_;
    x86::VgaDisplay devices_;
    ai8514::Interface ai_;
    x86::Ai8514Interface binding_;
    x86::DriverMachine machine_;
    bool with_interface_;
};

} // namespace

std::unique_ptr<DriverBackend> make_image_backend(std::string_view name,
                                                  const std::string& image_path) {
    if (name == "drvv7") {
        return std::make_unique<X86Backend>(vga::Model::VgaV7, false, image_path);
    }
    if (name == "drvega") {
        return std::make_unique<X86Backend>(vga::Model::Ega, false, image_path);
    }
    if (name == "drv8514") {
        return std::make_unique<X86Backend>(vga::Model::Vga, true, image_path);
    }
    return nullptr;
}

} // namespace drvshow
