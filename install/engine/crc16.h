// The CRC-16 of every check in the installer and of the distributions made
// for it: CCITT polynomial 1021h, most significant bit first, no reflection
// and no final inversion. Every CRC starts at FFFFh (check value 29B1h over
// "123456789").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace crc16_detail {

// table[i]: the CRC of the byte i shifted through the polynomial from zero.
constexpr std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
        t[i] = crc;
    }
    return t;
}();
static_assert(table[1] == 0x1021 && table[255] == 0x1EF0);

} // namespace crc16_detail

// The CRC of `count` bytes at `data`, continued from `crc`.
inline uint16_t crc16(uint16_t crc, const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>(crc16_detail::table[(crc >> 8) ^ bytes[i]] ^
                                    ((crc << 8) & 0xFFFF));
    return crc;
}
