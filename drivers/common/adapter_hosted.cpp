// The hosted binding of drivers/common/adapter.h: every accessor forwards to
// the bound HostedMachine and its emulated adapter.
#include "drivers/common/adapter.h"
#include "drivers/common/hosted_machine.h"

#include <cstddef> // offsetof for the request fields

namespace adapter {

namespace {

HostedMachine* bound = nullptr;

HostedMachine& machine() {
    return *bound;
}

} // namespace

void hosted_bind(HostedMachine* m) {
    bound = m;
}

HostedMachine* hosted_machine() {
    return bound;
}

void HostedMachine::put_request(std::uint16_t segment, std::uint16_t offset,
                                const drv::DriverRequest& r) {
    for (int i = 0; i < 10; ++i) {
        write8(segment, static_cast<std::uint16_t>(offset + i), r.host_area[i]);
    }
    const std::uint16_t words[] = {r.command, r.option,      r.x1,          r.y1,
                                   r.x2,      r.y2,          r.colour,      r.unused_18,
                                   r.result,  r.data_offset, r.data_segment};
    for (int i = 0; i < 11; ++i) {
        write16(segment, static_cast<std::uint16_t>(offset + 10 + 2 * i), words[i]);
    }
    for (int i = 0; i < 8; ++i) {
        write8(segment, static_cast<std::uint16_t>(offset + 0x20 + i), r.unused_20[i]);
    }
    const std::uint16_t tail[] = {r.attrs_offset, r.attrs_segment, r.aux1, r.aux2, r.aux3};
    for (int i = 0; i < 5; ++i) {
        write16(segment, static_cast<std::uint16_t>(offset + 0x28 + 2 * i), tail[i]);
    }
}

drv::DriverRequest HostedMachine::get_request(std::uint16_t segment, std::uint16_t offset) const {
    drv::DriverRequest r{};
    auto word = [&](std::size_t field) {
        return read16(segment, static_cast<std::uint16_t>(offset + field));
    };
    for (int i = 0; i < 10; ++i) {
        r.host_area[i] = read8(segment, static_cast<std::uint16_t>(offset + i));
    }
    r.command = word(offsetof(drv::DriverRequest, command));
    r.option = word(offsetof(drv::DriverRequest, option));
    r.x1 = word(offsetof(drv::DriverRequest, x1));
    r.y1 = word(offsetof(drv::DriverRequest, y1));
    r.x2 = word(offsetof(drv::DriverRequest, x2));
    r.y2 = word(offsetof(drv::DriverRequest, y2));
    r.colour = word(offsetof(drv::DriverRequest, colour));
    r.unused_18 = word(offsetof(drv::DriverRequest, unused_18));
    r.result = word(offsetof(drv::DriverRequest, result));
    r.data_offset = word(offsetof(drv::DriverRequest, data_offset));
    r.data_segment = word(offsetof(drv::DriverRequest, data_segment));
    for (int i = 0; i < 8; ++i) {
        r.unused_20[i] = read8(segment, static_cast<std::uint16_t>(offset + 0x20 + i));
    }
    r.attrs_offset = word(offsetof(drv::DriverRequest, attrs_offset));
    r.attrs_segment = word(offsetof(drv::DriverRequest, attrs_segment));
    r.aux1 = word(offsetof(drv::DriverRequest, aux1));
    r.aux2 = word(offsetof(drv::DriverRequest, aux2));
    r.aux3 = word(offsetof(drv::DriverRequest, aux3));
    return r;
}

void seq_write(std::uint8_t index, std::uint8_t value) {
    machine().display().seq_write(index, value);
}

std::uint8_t seq_read(std::uint8_t index) {
    return machine().display().seq_read(index);
}

void gc_write(std::uint8_t index, std::uint8_t value) {
    machine().display().gc_write(index, value);
}

std::uint8_t gc_read(std::uint8_t index) {
    return machine().display().gc_read(index);
}

std::uint8_t vmem_read(std::uint16_t offset) {
    return machine().display().memory_read(offset);
}

void vmem_write(std::uint16_t offset, std::uint8_t value) {
    machine().display().memory_write(offset, value);
}

void bios_set_mode(std::uint8_t mode) {
    machine().display().bios_set_mode(mode);
}

void bios_set_extended_mode(std::uint8_t mode) {
    machine().display().bios_set_extended_mode(mode);
}

void bios_set_palette_register(std::uint8_t index, std::uint8_t value) {
    machine().display().bios_set_palette_register(index, value);
}

void bios_set_dac_register(std::uint16_t index, std::uint8_t red, std::uint8_t green,
                           std::uint8_t blue) {
    machine().display().bios_set_dac_register(index, vga::Rgb6{red, green, blue});
}

std::uint8_t far_read8(std::uint16_t segment, std::uint16_t offset) {
    return machine().read8(segment, offset);
}

std::uint16_t far_read16(std::uint16_t segment, std::uint16_t offset) {
    return machine().read16(segment, offset);
}

void far_write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    machine().write8(segment, offset, value);
}

void far_write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    machine().write16(segment, offset, value);
}

// The hosted machine has no Adapter Interface yet: the vector of INT 7Fh is
// empty and the query fails, which drv8514 treats as a missing adapter.
FarPtr dos_get_vector(std::uint8_t) {
    return FarPtr{0, 0};
}

bool ai_query_entry_table(FarPtr*) {
    return false;
}

void ai_call(FarPtr, FarPtr) {}

} // namespace adapter
