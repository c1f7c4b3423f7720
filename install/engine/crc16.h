// The CRC-16 of every check in the installer and of the distributions made
// for it: CCITT polynomial 1021h, most significant bit first, no reflection
// and no final inversion. Every CRC starts at FFFFh (check value 29B1h over
// "123456789").
//
// Several ways to the same value: a byte at a time through one table (the
// definition), sixteen bytes at a time through sixteen tables (tuned for a
// 64-bit processor, or for a 386, which has no wide registers and runs one
// instruction at a time), and, where the processor multiplies without
// carries, by folding: 64 bytes at a time in 128-bit registers, or 128 at a
// time in 256-bit ones where it multiplies two pairs at once. crc16 picks the
// fastest that the machine has.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The folding path is for 64-bit hosts; the 32-bit DOS build is for a 386.
#if defined(__x86_64__)
#include <immintrin.h>
#define CRC16_HAS_CLMUL 1
#endif

namespace crc16_detail {

inline constexpr uint32_t polynomial = 0x11021;

// slices[k][i]: the CRC from zero of the byte i followed by k zero bytes;
// slices[0] is the table of the definition.
inline constexpr std::array<std::array<uint16_t, 256>, 16> slices = [] {
    std::array<std::array<uint16_t, 256>, 16> s{};
    for (unsigned i = 0; i < 256; ++i) {
        uint32_t crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x8000 ? (crc << 1) ^ polynomial : crc << 1;
        s[0][i] = static_cast<uint16_t>(crc);
    }
    for (unsigned k = 1; k < 16; ++k)
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t prev = s[k - 1][i];
            s[k][i] = static_cast<uint16_t>(s[0][prev >> 8] ^ (prev << 8));
        }
    return s;
}();
inline constexpr const std::array<uint16_t, 256>& table = slices[0];
static_assert(table[1] == 0x1021 && table[255] == 0x1EF0);

// x^n mod the polynomial: the factors that move a remainder n bits on.
constexpr uint64_t x_power_mod(unsigned n) {
    uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000)
            r ^= polynomial;
    }
    return r;
}

} // namespace crc16_detail

// The definition: one byte at a time through the table.
inline uint16_t crc16_bytewise(uint16_t crc, const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>(crc16_detail::table[(crc >> 8) ^ bytes[i]] ^
                                    ((crc << 8) & 0xFFFF));
    return crc;
}

// Sixteen bytes at a time: the CRC is linear, so each byte of a group goes
// through the table for its distance from the group's end, and the running CRC
// enters as the group's first two bytes. The fourteen lookups that do not
// wait for the running CRC come first, in a tree; half of the bytes are taken
// from a word by shifts and half are loaded one by one, so that neither the
// arithmetic units nor the loads hold the rest up.
inline uint16_t crc16_slice16(uint16_t crc, const void* data, size_t count) {
    using crc16_detail::slices;
    const auto* p = static_cast<const uint8_t*>(data);
    for (; count >= 16; count -= 16, p += 16) {
        uint64_t low; // bytes 0-7, first byte lowest
        std::memcpy(&low, p, 8);
        if constexpr (std::endian::native == std::endian::big)
            low = __builtin_bswap64(low);
        auto shifted = [&](unsigned byte) { return slices[15 - byte][(low >> (8 * byte)) & 0xFF]; };
        auto loaded = [&](unsigned byte) { return slices[15 - byte][p[byte]]; };
        uint16_t rest = static_cast<uint16_t>(
            ((shifted(2) ^ shifted(3)) ^ (shifted(4) ^ shifted(5))) ^
            ((shifted(6) ^ shifted(7)) ^ (loaded(8) ^ loaded(9))) ^
            ((loaded(10) ^ loaded(11)) ^ (loaded(12) ^ loaded(13))) ^ (loaded(14) ^ loaded(15)));
        crc = static_cast<uint16_t>(rest ^ slices[15][(low & 0xFF) ^ (crc >> 8)] ^
                                    slices[14][((low >> 8) & 0xFF) ^ (crc & 0xFF)]);
    }
    return crc16_bytewise(crc, p, count);
}

// Sixteen bytes at a time for a 32-bit processor: every byte is loaded by
// itself, so that each costs one load and one table lookup, where taking it
// from a 64-bit word by shifts would cost a register pair and extra shifts.
inline uint16_t crc16_slice16_loads(uint16_t crc, const void* data, size_t count) {
    using crc16_detail::slices;
    const auto* p = static_cast<const uint8_t*>(data);
    for (; count >= 16; count -= 16, p += 16) {
        auto loaded = [&](unsigned byte) { return slices[15 - byte][p[byte]]; };
        uint16_t rest =
            static_cast<uint16_t>(loaded(2) ^ loaded(3) ^ loaded(4) ^ loaded(5) ^ loaded(6) ^
                                  loaded(7) ^ loaded(8) ^ loaded(9) ^ loaded(10) ^ loaded(11) ^
                                  loaded(12) ^ loaded(13) ^ loaded(14) ^ loaded(15));
        crc = static_cast<uint16_t>(rest ^ slices[15][p[0] ^ (crc >> 8)] ^
                                    slices[14][p[1] ^ (crc & 0xFF)]);
    }
    return crc16_bytewise(crc, p, count);
}

#ifdef CRC16_HAS_CLMUL

// Whether this processor has PCLMULQDQ (and SSSE3, for the byte swap).
inline bool crc16_clmul_supported() {
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}

namespace crc16_detail {

// a * x^128 + b, reduced far enough to stay 128 bits wide: each 64-bit half of
// `a` is multiplied by the remainder of its distance; `k` holds the factor
// for the high half above the one for the low half.
__attribute__((target("pclmul,ssse3"))) inline __m128i fold(__m128i a, __m128i k, __m128i b) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x11), _mm_clmulepi64_si128(a, k, 0x00)), b);
}

// Sixteen bytes as one polynomial, the first byte highest.
__attribute__((target("pclmul,ssse3"))) inline __m128i load_be128(const uint8_t* p) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// The CRC of the folded remainder `a` followed by the `count` (under 16)
// bytes at `p`: the remainder of a * x^16 is the CRC from zero of its sixteen
// bytes, and the tables take it on.
__attribute__((target("pclmul,ssse3"))) inline uint16_t finish_fold(__m128i a, const uint8_t* p,
                                                                    size_t count) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    uint8_t bytes[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_shuffle_epi8(a, reverse));
    return crc16_bytewise(crc16_slice16(0, bytes, 16), p, count);
}

} // namespace crc16_detail

// Folding with carry-less multiplication, as for the T10-DIF CRC: four
// 128-bit remainders move 512 bits on per step, then fold into one, which the
// sixteen tables finish. Needs PCLMULQDQ; counts under 64 go to the tables.
__attribute__((target("pclmul,ssse3"))) inline uint16_t crc16_clmul(uint16_t crc, const void* data,
                                                                    size_t count) {
    using namespace crc16_detail;
    const auto* p = static_cast<const uint8_t*>(data);
    if (count < 64)
        return crc16_slice16(crc, p, count);
    const __m128i by512 = _mm_set_epi64x(static_cast<long long>(x_power_mod(512 + 64)),
                                         static_cast<long long>(x_power_mod(512)));
    const __m128i by128 = _mm_set_epi64x(static_cast<long long>(x_power_mod(128 + 64)),
                                         static_cast<long long>(x_power_mod(128)));
    // The running CRC enters as the first two bytes.
    __m128i a0 = _mm_xor_si128(load_be128(p),
                               _mm_set_epi64x(static_cast<long long>(uint64_t{crc} << 48), 0));
    __m128i a1 = load_be128(p + 16);
    __m128i a2 = load_be128(p + 32);
    __m128i a3 = load_be128(p + 48);
    p += 64;
    count -= 64;
    for (; count >= 64; count -= 64, p += 64) {
        a0 = fold(a0, by512, load_be128(p));
        a1 = fold(a1, by512, load_be128(p + 16));
        a2 = fold(a2, by512, load_be128(p + 32));
        a3 = fold(a3, by512, load_be128(p + 48));
    }
    __m128i a = fold(fold(fold(a0, by128, a1), by128, a2), by128, a3);
    for (; count >= 16; count -= 16, p += 16)
        a = fold(a, by128, load_be128(p));
    return finish_fold(a, p, count);
}

// Whether this processor multiplies two pairs at once in 256-bit registers
// (VPCLMULQDQ with AVX2).
inline bool crc16_wide_clmul_supported() {
    return crc16_clmul_supported() && __builtin_cpu_supports("avx2") &&
           __builtin_cpu_supports("vpclmulqdq");
}

namespace crc16_detail {

__attribute__((target("pclmul,ssse3,avx2,vpclmulqdq"))) inline __m256i fold256(__m256i a, __m256i k,
                                                                               __m256i b) {
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(a, k, 0x11),
                                             _mm256_clmulepi64_epi128(a, k, 0x00)),
                            b);
}

// Thirty-two bytes as two polynomials, each sixteen with its first byte
// highest; the first sixteen in the low lane.
__attribute__((target("pclmul,ssse3,avx2,vpclmulqdq"))) inline __m256i
load_be256(const uint8_t* p) {
    const __m256i reverse = _mm256_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0,
                                            1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), reverse);
}

} // namespace crc16_detail

// The same folding two lanes wide: eight 128-bit remainders, in four
// registers so that each multiplication's latency hides behind the others',
// move 1024 bits on per step. Counts under 128 go to the narrow folding.
__attribute__((target("pclmul,ssse3,avx2,vpclmulqdq"))) inline uint16_t
crc16_wide_clmul(uint16_t crc, const void* data, size_t count) {
    using namespace crc16_detail;
    const auto* p = static_cast<const uint8_t*>(data);
    if (count < 128)
        return crc16_clmul(crc, p, count);
    const auto by1024_high = static_cast<long long>(x_power_mod(1024 + 64));
    const auto by1024_low = static_cast<long long>(x_power_mod(1024));
    const __m256i by1024 = _mm256_set_epi64x(by1024_high, by1024_low, by1024_high, by1024_low);
    __m256i a0 = _mm256_xor_si256(
        load_be256(p), _mm256_set_epi64x(0, 0, static_cast<long long>(uint64_t{crc} << 48), 0));
    __m256i a1 = load_be256(p + 32);
    __m256i a2 = load_be256(p + 64);
    __m256i a3 = load_be256(p + 96);
    p += 128;
    count -= 128;
    for (; count >= 128; count -= 128, p += 128) {
        a0 = fold256(a0, by1024, load_be256(p));
        a1 = fold256(a1, by1024, load_be256(p + 32));
        a2 = fold256(a2, by1024, load_be256(p + 64));
        a3 = fold256(a3, by1024, load_be256(p + 96));
    }
    // The eight remainders in their order, each 128 bits before the next.
    const __m128i by128 = _mm_set_epi64x(static_cast<long long>(x_power_mod(128 + 64)),
                                         static_cast<long long>(x_power_mod(128)));
    __m128i a = _mm256_castsi256_si128(a0);
    a = fold(a, by128, _mm256_extracti128_si256(a0, 1));
    for (__m256i next : {a1, a2, a3}) {
        a = fold(a, by128, _mm256_castsi256_si128(next));
        a = fold(a, by128, _mm256_extracti128_si256(next, 1));
    }
    for (; count >= 16; count -= 16, p += 16)
        a = fold(a, by128, load_be128(p));
    return crc16_detail::finish_fold(a, p, count);
}

#endif

// The CRC of `count` bytes at `data`, continued from `crc`.
inline uint16_t crc16(uint16_t crc, const void* data, size_t count) {
#ifdef CRC16_HAS_CLMUL
    if (count >= 128 && crc16_wide_clmul_supported())
        return crc16_wide_clmul(crc, data, count);
    if (count >= 64 && crc16_clmul_supported())
        return crc16_clmul(crc, data, count);
#endif
    if constexpr (sizeof(void*) < 8)
        return crc16_slice16_loads(crc, data, count);
    else
        return crc16_slice16(crc, data, count);
}
