// The emulated EGA/VGA adapter: register files, latches, write and read
// modes, the video BIOS services and the screen colours. What a Video Seven
// board adds is in v7.cpp; this file only hands it its sequencer indexes.
#include "platform/vga/vga.h"

#include <algorithm> // std::fill for clearing the planes

namespace vga {

namespace {

// Sequencer register indexes.
constexpr std::uint8_t kSeqMapMask = 0x02; // planes a write reaches

// Graphics-controller register indexes.
constexpr std::uint8_t kGcSetReset = 0x00;
constexpr std::uint8_t kGcEnableSetReset = 0x01;
constexpr std::uint8_t kGcColourCompare = 0x02;
constexpr std::uint8_t kGcFunction = 0x03;
constexpr std::uint8_t kGcReadMap = 0x04;
constexpr std::uint8_t kGcMode = 0x05;
constexpr std::uint8_t kGcMisc = 0x06;
constexpr std::uint8_t kGcColourDontCare = 0x07;
constexpr std::uint8_t kGcBitMask = 0x08;

// The attribute palette the BIOS loads for the sixteen-colour modes: colour
// 6 is brown (DAC 20) and 8-15 are the bright colours (DAC 56-63).
constexpr std::array<std::uint8_t, 16> kDefaultPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                          56, 57, 58, 59, 60, 61, 62, 63};

// The colour of a six-bit EGA value rgbRGB: the upper-case bits (0-2) give
// two thirds of full intensity, the lower-case bits (3-5) one third.
Rgb6 ega_colour(std::uint8_t value) {
    // Value 20 (010100b) has bits 2 and 4 set: red gets 42, green 21 and blue 0, which is brown.
    // With both of its bits set a component reaches 63, the six-bit maximum.
    auto component = [value](int primary, int secondary) {
        return static_cast<std::uint8_t>(((value >> primary) & 1) * 42 +
                                         ((value >> secondary) & 1) * 21);
    };
    return Rgb6{component(2, 5), component(1, 4), component(0, 3)};
}

std::uint8_t rotate_right(std::uint8_t value, int count) {
    count &= 7;
    if (count == 0) {
        return value;
    }
    // The cast drops what was shifted past bit 7: 81h rotated by 1 gives 40h | 80h = C0h.
    return static_cast<std::uint8_t>((value >> count) | (value << (8 - count)));
}

} // namespace

std::uint8_t apply_function(std::uint8_t function_select, std::uint8_t value, std::uint8_t latch) {
    // Bits 3-4 choose the operation. Bits 0-2 of the same register are the rotate count, which
    // write_planes applies before it calls this.
    switch ((function_select >> 3) & 3) {
    case 1:
        return value & latch;
    case 2:
        return value | latch;
    case 3:
        return value ^ latch;
    default:
        return value;
    }
}

std::array<std::uint8_t, 4> write_planes(const WriteRegs& regs, const Latches& latches,
                                         std::uint8_t data) {
    std::array<std::uint8_t, 4> out{};
    const int write_mode = regs.mode & 3;
    if (write_mode == 1) {
        // Write mode 1 stores the latches unchanged; the processor's byte,
        // the function and the bit mask play no part.
        return latches;
    }
    // Only modes 0 and 3 use the rotated byte; mode 2 takes the low four bits of the data as they
    // came.
    const std::uint8_t rotated = rotate_right(data, regs.function & 7);
    std::uint8_t mask = regs.bit_mask;
    if (write_mode == 3) {
        // In mode 3 the processor's byte is no colour: it narrows the bit mask, and the colour
        // comes from set/reset for all four planes, whatever enable_set_reset holds.
        mask &= rotated;
    }
    for (int p = 0; p < 4; ++p) {
        std::uint8_t value;
        if (write_mode == 0) {
            // Planes enabled for set/reset are filled with a solid bit and the others take the
            // rotated byte. With enable 0Fh and set/reset 05h, planes 0 and 2 get FFh, planes 1
            // and 3 get 00h, and the data has no effect on the value.
            value = ((regs.enable_set_reset >> p) & 1) ? (((regs.set_reset >> p) & 1) ? 0xFF : 0x00)
                                                       : rotated;
        } else if (write_mode == 2) {
            value = ((data >> p) & 1) ? 0xFF : 0x00;
        } else {
            value = ((regs.set_reset >> p) & 1) ? 0xFF : 0x00;
        }
        value = apply_function(regs.function, value, latches[p]);
        // Bits outside the mask come from the latch, not from the memory being written, so they
        // keep the screen's contents only if the same address was read just before. Value 00h,
        // latch FFh and mask 80h give 7Fh: one pixel cleared, seven kept.
        out[p] = static_cast<std::uint8_t>((value & mask) | (latches[p] & ~mask));
    }
    return out;
}

std::uint8_t read_result(std::uint8_t mode, std::uint8_t read_map, std::uint8_t colour_compare,
                         std::uint8_t colour_dont_care, const Latches& latches) {
    // Bit 3 of the mode register selects the read mode; in read mode 0 the read map picks one
    // plane.
    if ((mode & 0x08) == 0) {
        return latches[read_map & 3];
    }
    // Read mode 1: a bit is set where every plane that "don't care" includes
    // matches the colour-compare bit of that plane.
    std::uint8_t result = 0xFF;
    for (int p = 0; p < 4; ++p) {
        if ((colour_dont_care >> p) & 1) {
            const std::uint8_t want = ((colour_compare >> p) & 1) ? 0xFF : 0x00;
            // The XOR leaves 0 where plane and wanted bit agree, and the inversion turns that into
            // 1. Each further plane can only clear bits, so with colour_dont_care 0 no plane is
            // compared and the result stays FFh.
            result &= static_cast<std::uint8_t>(~(latches[p] ^ want));
        }
    }
    return result;
}

Adapter::Adapter(Model model) : model_(model) {
    if (model == Model::VgaV7) {
        v7_.emplace();
    }
    for (auto& plane : planes_) {
        plane.assign(kPlaneBytes, 0);
    }
    seq_[kSeqMapMask] = 0x0F;
    gc_[kGcBitMask] = 0xFF;
    gc_[kGcColourDontCare] = 0x0F;
    for (int i = 0; i < 16; ++i) {
        attr_[i] = kDefaultPalette[i];
    }
    // The first 64 DAC entries mirror the EGA colours, so a palette value gives the same colour
    // through the DAC as through ega_colour. Entry 20, for example, is the brown that the palette
    // uses for colour 6.
    for (int i = 0; i < 64; ++i) {
        dac_[i] = ega_colour(static_cast<std::uint8_t>(i));
    }
}

void Adapter::port_write(std::uint16_t port, std::uint8_t value) {
    switch (port) {
    case 0x3C4:
        seq_index_ = value;
        break;
    case 0x3C5:
        ++counters_.register_writes;
        // A write to a locked bank register returns false, so bank_writes counts only those that
        // were stored. An unlock or lock code at 06h is acted on here and is also kept in seq_
        // below, since 06h is under 80h.
        if (v7_ && v7::claims(seq_index_) && v7::write(*v7_, seq_index_, value)) {
            ++counters_.bank_writes;
        }
        // Indexes 80h-FFh belong to an extension; without one nothing answers.
        if (seq_index_ < v7::kFirstExtension) {
            seq_[seq_index_] = value;
        }
        break;
    case 0x3CE:
        gc_index_ = value;
        break;
    case 0x3CF:
        ++counters_.register_writes;
        gc_[gc_index_ & 0x0F] = value;
        break;
    case 0x3C0:
        // The attribute controller alternates index and data on one port.
        if (!attr_flip_) {
            attr_index_ = value & 0x1F;
        } else if (attr_index_ < 16) {
            attr_[attr_index_] = value & 0x3F;
        }
        // Toggles even when the index is 16 or more and the data was dropped; otherwise the next
        // index would be taken for data.
        attr_flip_ = !attr_flip_;
        break;
    case 0x3C8:
        dac_index_ = value;
        // Choosing an entry always starts again at red, even when the previous entry got only one
        // or two of its components.
        dac_component_ = 0;
        break;
    case 0x3C9: {
        // Each component goes straight into the entry, so a half-written colour is already visible
        // to pixel_rgb.
        Rgb6& entry = dac_[dac_index_];
        const std::uint8_t v = value & 0x3F;
        if (dac_component_ == 0) {
            entry.red = v;
        } else if (dac_component_ == 1) {
            entry.green = v;
        } else {
            entry.blue = v;
        }
        // After blue the index moves on by itself, so a run of entries can be loaded through 3C9h
        // with one write to 3C8h.
        if (++dac_component_ == 3) {
            dac_component_ = 0;
            ++dac_index_;
        }
        break;
    }
    default:
        break;
    }
}

std::uint8_t Adapter::port_read(std::uint16_t port) {
    switch (port) {
    case 0x3C4:
        return model_ != Model::Ega ? seq_index_ : 0xFF;
    case 0x3C5:
        if (model_ == Model::Ega) {
            return 0xFF;
        }
        // Must come before the plain register read: for 06h the extension answers with its lock
        // state, not with the byte that seq_ holds.
        if (v7_ && v7::claims(seq_index_)) {
            return v7::read(*v7_, seq_index_);
        }
        if (seq_index_ >= v7::kFirstExtension) {
            return 0xFF;
        }
        return seq_[seq_index_];
    case 0x3CE:
        return model_ != Model::Ega ? gc_index_ : 0xFF;
    case 0x3CF:
        // The EGA's graphics registers are write-only: the bus floats.
        return model_ != Model::Ega ? gc_[gc_index_ & 0x0F] : 0xFF;
    case 0x3DA:
        // Reading the status port makes the next 3C0h write an index again, whatever state the
        // pair was left in.
        attr_flip_ = false;
        return 0;
    default:
        return 0xFF;
    }
}

void Adapter::seq_write(std::uint8_t index, std::uint8_t value) {
    // Goes through the ports, so the index register stays changed afterwards and the write is
    // counted like the program's own.
    port_write(0x3C4, index);
    port_write(0x3C5, value);
}

std::uint8_t Adapter::seq_read(std::uint8_t index) {
    port_write(0x3C4, index);
    return port_read(0x3C5);
}

void Adapter::gc_write(std::uint8_t index, std::uint8_t value) {
    port_write(0x3CE, index);
    port_write(0x3CF, value);
}

std::uint8_t Adapter::gc_read(std::uint8_t index) {
    port_write(0x3CE, index);
    return port_read(0x3CF);
}

// Looks at the register without touching the index, and so differs from seq_read: it also gives
// values on an EGA and for a locked extension register, and 0 rather than FFh when there is no
// extension.
std::uint8_t Adapter::sequencer(std::uint8_t index) const {
    if (index >= v7::kFirstExtension) {
        return v7_ ? v7::stored(*v7_, index) : 0;
    }
    return seq_[index];
}

std::uint32_t Adapter::read_address(std::uint16_t offset) const {
    const std::uint32_t bank = v7_ ? v7::read_bank(*v7_) : 0;
    // The bank becomes address bit 16: offset 1234h in bank 1 is plane address 11234h. Without the
    // extension the address stays below 10000h.
    return (bank << 16) | offset;
}

std::uint32_t Adapter::write_address(std::uint16_t offset) const {
    const std::uint32_t bank = v7_ ? v7::write_bank(*v7_) : 0;
    return (bank << 16) | offset;
}

std::uint8_t Adapter::memory_read(std::uint16_t offset) {
    ++counters_.memory_reads;
    const std::uint32_t address = read_address(offset);
    // All four latches are loaded in either read mode, since the next memory_write may need every
    // plane. A read followed by a write in mode 1 copies four planes' bytes at once.
    for (int p = 0; p < 4; ++p) {
        latches_[p] = planes_[p][address];
    }
    return read_result(gc_[kGcMode], gc_[kGcReadMap], gc_[kGcColourCompare], gc_[kGcColourDontCare],
                       latches_);
}

void Adapter::memory_write(std::uint16_t offset, std::uint8_t value) {
    ++counters_.memory_writes;
    const WriteRegs regs{gc_[kGcMode], gc_[kGcSetReset], gc_[kGcEnableSetReset], gc_[kGcFunction],
                         gc_[kGcBitMask]};
    // Uses the latches of the last memory_read and leaves them alone, so one read can serve many
    // writes.
    const auto values = write_planes(regs, latches_, value);
    // The write bank is separate from the read bank: with the bank register at 01h, latches read
    // from bank 0 are stored into bank 1.
    const std::uint32_t address = write_address(offset);
    const std::uint8_t map_mask = seq_[kSeqMapMask];
    for (int p = 0; p < 4; ++p) {
        // The map mask is applied last and in every write mode, mode 1 included; a plane outside
        // it keeps its byte.
        if ((map_mask >> p) & 1) {
            planes_[p][address] = values[p];
        }
    }
}

// Shared by both mode sets. The extension's lock and bank, the port indexes and the attribute flip
// state are not reset here, so a bank chosen earlier still applies after a mode set.
void Adapter::reset_for_mode(int width, int height, int pitch) {
    width_ = width;
    height_ = height;
    pitch_ = pitch;
    for (auto& plane : planes_) {
        std::fill(plane.begin(), plane.end(), 0);
    }
    latches_ = {};
    // The rest state of the graphics registers after a BIOS mode set.
    seq_[kSeqMapMask] = 0x0F;
    gc_[kGcSetReset] = 0;
    gc_[kGcEnableSetReset] = 0;
    gc_[kGcColourCompare] = 0;
    gc_[kGcFunction] = 0;
    gc_[kGcReadMap] = 0;
    gc_[kGcMode] = 0;
    gc_[kGcMisc] = 0x05;
    gc_[kGcColourDontCare] = 0x0F;
    gc_[kGcBitMask] = 0xFF;
    attr_ = kDefaultPalette;
    // Only entries 0-63 are reloaded; the rest keep what was written to them. The EGA is left out
    // because pixel_rgb takes its colours straight from the palette value.
    if (model_ != Model::Ega) {
        for (int i = 0; i < 64; ++i) {
            dac_[i] = ega_colour(static_cast<std::uint8_t>(i));
        }
    }
}

void Adapter::bios_set_mode(std::uint8_t mode) {
    ++counters_.bios_calls;
    mode_ = mode;
    if (mode == 0x10) {
        reset_for_mode(640, 350, 80);
    } else {
        // Text mode 3 and anything else: no planar graphics screen to show.
        reset_for_mode(0, 0, 0);
    }
}

void Adapter::bios_set_extended_mode(std::uint8_t mode) {
    // Counted before the board is checked, so a call on a board without the extension still shows
    // in bios_calls but changes nothing else.
    ++counters_.bios_calls;
    if (!v7_) {
        return; // only a Video Seven BIOS knows function 6Fh
    }
    // The mode number is recorded even when extended_mode does not know it; the screen size is
    // then 0 x 0.
    mode_ = mode;
    const auto geometry = v7::extended_mode(mode);
    if (geometry) {
        reset_for_mode(geometry->width, geometry->height, geometry->pitch);
    } else {
        reset_for_mode(0, 0, 0);
    }
}

void Adapter::bios_set_palette_register(std::uint8_t index, std::uint8_t value) {
    ++counters_.bios_calls;
    if (index < 16) {
        attr_[index] = value & 0x3F;
    }
}

void Adapter::bios_set_dac_register(std::uint16_t index, Rgb6 colour) {
    ++counters_.bios_calls;
    // The index has 16 bits, so values of 256 and up are dropped here rather than reaching past
    // the table.
    if (model_ != Model::Ega && index < 256) {
        dac_[index] = Rgb6{static_cast<std::uint8_t>(colour.red & 0x3F),
                           static_cast<std::uint8_t>(colour.green & 0x3F),
                           static_cast<std::uint8_t>(colour.blue & 0x3F)};
    }
}

std::uint8_t Adapter::plane_byte(int plane, std::uint32_t address) const {
    // Plane and address wrap instead of failing. The address is the full one with the bank
    // included, and neither latches nor counters change.
    return planes_[plane & 3][address % kPlaneBytes];
}

void Adapter::set_plane_byte(int plane, std::uint32_t address, std::uint8_t value) {
    // Bypasses the map mask, write mode and bit mask, so the byte is stored exactly as given.
    planes_[plane & 3][address % kPlaneBytes] = value;
}

std::uint8_t Adapter::pixel(int x, int y) const {
    // Eight pixels share a byte, the leftmost in bit 7. At pitch 80, pixel (10, 2) is in byte 2 *
    // 80 + 1 = 161, bit 5. Coordinates are not checked: in a 640-pixel mode x = 640 is the first
    // pixel of the next line.
    const std::uint32_t address = static_cast<std::uint32_t>(y * pitch_ + x / 8);
    const int bit = 7 - (x % 8);
    std::uint8_t colour = 0;
    for (int p = 0; p < 4; ++p) {
        // Plane p supplies bit p of the colour, so the result is 0-15 and can index the palette
        // directly.
        colour |= static_cast<std::uint8_t>(((plane_byte(p, address) >> bit) & 1) << p);
    }
    return colour;
}

Rgb8 Adapter::pixel_rgb(int x, int y) const {
    const std::uint8_t value = attr_[pixel(x, y)];
    const Rgb6 c = (model_ != Model::Ega) ? dac_[value] : ega_colour(value);
    // Six-bit components widen to eight by repeating their top bits.
    auto widen = [](std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); };
    // Widening maps 63 to 255 and 0 to 0, so full intensity stays full; 42 becomes 168 | 2 = 170
    // and 21 becomes 85.
    return Rgb8{widen(c.red), widen(c.green), widen(c.blue)};
}

} // namespace vga
