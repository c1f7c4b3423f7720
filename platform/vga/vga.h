// Our emulated EGA/VGA adapter: four planes, the latches, the sequencer and
// graphics-controller registers the display drivers program, the video BIOS
// services the drivers call, the attribute palette and the DAC. A Video Seven
// board adds its extension (platform/vga/v7.h): the bank register of the
// 64 KB window at A000h and the 1024 x 768 mode.
//
// It is a plain object: a test makes as many as it likes and drives each one
// through its ports, its memory window and its BIOS entry points. Counters
// of memory and register traffic let tests check how much work a drawing did.
#pragma once

#include <array>    // planes, palette registers, DAC
#include <cstdint>  // fixed-width register and memory types
#include <optional> // the extension a board may carry
#include <vector>   // the plane storage

#include "platform/vga/v7.h" // the Video Seven extension of the VgaV7 model

namespace vga {

// Which adapter the object behaves as. The EGA has write-only graphics and
// sequencer registers and no DAC; the VGA reads its registers back and has
// the DAC; the Video Seven VGA adds its extension registers (bank select at
// sequencer 0F6h) and its BIOS's extended modes.
enum class Model { Ega, Vga, VgaV7 };

// One DAC entry, six bits per component.
struct Rgb6 {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    bool operator==(const Rgb6&) const = default;
};

// One screen pixel as a PNG wants it, eight bits per component.
struct Rgb8 {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    bool operator==(const Rgb8&) const = default;
};

// Traffic counters; tests reset them before the drawing they measure.
struct Counters {
    std::uint32_t memory_reads = 0;    // CPU reads of the A000h window
    std::uint32_t memory_writes = 0;   // CPU writes to the A000h window
    std::uint32_t register_writes = 0; // sequencer and graphics-controller data writes
    std::uint32_t bank_writes = 0;     // writes of sequencer 0F6h (bank select)
    std::uint32_t bios_calls = 0;      // INT 10h services called
};

// The four 8-bit latches, one per plane, plane 0 in the low byte.
using Latches = std::array<std::uint8_t, 4>;

// The write-side registers that the write modes combine with the CPU byte.
struct WriteRegs {
    std::uint8_t mode = 0;             // graphics 5, write mode in bits 0-1
    std::uint8_t set_reset = 0;        // graphics 0
    std::uint8_t enable_set_reset = 0; // graphics 1
    std::uint8_t function = 0;         // graphics 3: rotation bits 0-2, function bits 3-4
    std::uint8_t bit_mask = 0xFF;      // graphics 8
};

// The byte each plane receives when the CPU writes `data` with the latches
// holding `latches`; the map mask then decides which planes store it. This is
// the whole write path of write modes 0 to 3.
std::array<std::uint8_t, 4> write_planes(const WriteRegs& regs, const Latches& latches,
                                         std::uint8_t data);

// Combines one plane's value with its latch by the function in graphics 3
// bits 3-4: 0 replace, 1 AND, 2 OR, 3 exclusive-or.
std::uint8_t apply_function(std::uint8_t function_select, std::uint8_t value, std::uint8_t latch);

// The byte a CPU read returns: read mode 0 gives the plane chosen by read map
// select; read mode 1 gives the colour-compare result.
std::uint8_t read_result(std::uint8_t mode, std::uint8_t read_map, std::uint8_t colour_compare,
                         std::uint8_t colour_dont_care, const Latches& latches);

class Adapter {
  public:
    // Each plane holds 128 KB: two banks of the 64 KB window, enough for the
    // 98 304 bytes of a 1024 x 768 plane.
    static constexpr std::uint32_t kPlaneBytes = 0x20000;

    explicit Adapter(Model model);

    Model model() const { return model_; }

    // --- ports ---
    // Writes a byte to an I/O port: 3C4h/3C5h sequencer, 3CEh/3CFh graphics
    // controller, 3C0h attribute controller (index/data flip-flop), 3C8h/3C9h
    // DAC write index and data. Other ports are ignored.
    void port_write(std::uint16_t port, std::uint8_t value);
    // Reads a byte from an I/O port: 3C5h and 3CFh give the indexed register
    // on a VGA and FFh on an EGA; 3DAh resets the attribute flip-flop.
    std::uint8_t port_read(std::uint16_t port);

    // Register-level conveniences (index then data, as two port writes).
    void seq_write(std::uint8_t index, std::uint8_t value);
    std::uint8_t seq_read(std::uint8_t index);
    void gc_write(std::uint8_t index, std::uint8_t value);
    std::uint8_t gc_read(std::uint8_t index);

    // --- the A000h window ---
    std::uint8_t memory_read(std::uint16_t offset);
    void memory_write(std::uint16_t offset, std::uint8_t value);

    // --- video BIOS ---
    // INT 10h AH = 0: modes 3 (text) and 10h (640 x 350 x 16) are known; other
    // numbers are recorded but leave the graphics geometry off.
    void bios_set_mode(std::uint8_t mode);
    // INT 10h AX = 6F05h: on the Video Seven model, mode 65h is 1024 x 768 x 16;
    // other boards' BIOS knows no function 6Fh.
    void bios_set_extended_mode(std::uint8_t mode);
    // INT 10h AX = 1000h: one attribute palette register.
    void bios_set_palette_register(std::uint8_t index, std::uint8_t value);
    // INT 10h AX = 1010h: one DAC register (VGA only; the EGA has no DAC).
    void bios_set_dac_register(std::uint16_t index, Rgb6 colour);

    // --- inspection for tests and tools (no side effects, no counting) ---
    std::uint8_t mode() const { return mode_; }
    bool graphics() const { return width_ != 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    int pitch() const { return pitch_; }
    // Byte of plane `plane` at linear plane address `address` (bank included).
    std::uint8_t plane_byte(int plane, std::uint32_t address) const;
    void set_plane_byte(int plane, std::uint32_t address, std::uint8_t value);
    // Colour index 0-15 of pixel (x, y) of the current graphics mode.
    std::uint8_t pixel(int x, int y) const;
    // The colour the monitor shows for pixel (x, y): colour index through
    // the attribute palette, then the DAC (VGA) or the EGA's rgbRGB bits.
    Rgb8 pixel_rgb(int x, int y) const;
    // The registers as last written (readable even on the EGA model); the
    // sequencer's indexes 80h-FFh are the Video Seven extension's.
    std::uint8_t sequencer(std::uint8_t index) const;
    std::uint8_t graphics_register(std::uint8_t index) const { return gc_[index & 0x0F]; }
    std::uint8_t palette_register(int index) const { return attr_[index & 0x0F]; }
    Rgb6 dac(int index) const { return dac_[index & 0xFF]; }
    const Latches& latches() const { return latches_; }
    bool extensions_enabled() const { return v7_ && v7_->enabled; }

    Counters& counters() { return counters_; }
    void reset_counters() { counters_ = Counters{}; }

  private:
    // Sets the registers, palette and DAC as the BIOS leaves them after a
    // graphics mode set, and clears the planes.
    void reset_for_mode(int width, int height, int pitch);
    // The plane address a CPU access at `offset` reaches: on a Video Seven
    // board its bank register selects which 64 KB half of each plane the
    // window shows.
    std::uint32_t read_address(std::uint16_t offset) const;
    std::uint32_t write_address(std::uint16_t offset) const;

    Model model_;
    std::array<std::vector<std::uint8_t>, 4> planes_;
    Latches latches_{};
    std::array<std::uint8_t, v7::kFirstExtension> seq_{}; // the VGA's own indexes
    std::array<std::uint8_t, 16> gc_{};
    std::uint8_t seq_index_ = 0;
    std::uint8_t gc_index_ = 0;
    std::optional<v7::Extension> v7_; // present on the VgaV7 model only
    std::array<std::uint8_t, 16> attr_{};
    std::uint8_t attr_index_ = 0;
    bool attr_flip_ = false;
    std::array<Rgb6, 256> dac_{};
    std::uint8_t dac_index_ = 0;
    int dac_component_ = 0;
    std::uint8_t mode_ = 3;
    int width_ = 0;
    int height_ = 0;
    int pitch_ = 0;
    Counters counters_;
};

} // namespace vga
