// The files of a distribution disk as the installer reads them: the CRC-16 of
// its checks, DOS dates, library members behind their 54-byte text headers,
// and DISK.ID.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

namespace mkdist {

// CRC-16 with the CCITT polynomial 1021h, most significant bit first, no
// reflection and no final inversion, continued from `crc` (start FFFFh).
uint16_t crc16(std::span<const uint8_t> data, uint16_t crc = 0xFFFF);

// A local time as DOS packs it: date in the high 16 bits, time (two-second
// steps) in the low 16 bits. Years before 1980 give 1 January 1980.
uint32_t dos_ftime(std::time_t when);

// Storage methods of a member header.
enum class Method : int { Stored = 1, Lzw = 2 };

// One member of a library (or the single member of a compressed file).
struct Member {
    std::string name;          // 1 to 14 characters, no blanks
    uint32_t ftime;            // DOS date and time for the installed file
    Method method;             // stored unchanged or LZW-compressed
    std::vector<uint8_t> data; // the installed bytes
};

// What a member's header says of it.
struct MemberInfo {
    uint32_t size;        // installed bytes
    uint32_t stored_size; // bytes after the header
    uint16_t crc;         // of the installed bytes
    uint16_t stored_crc;  // of the stored bytes
};

inline constexpr size_t member_header_size = 54;
inline constexpr size_t member_name_max = 14;

// The 54 header bytes: date and time, stored and installed lengths (8 hex
// digits each), stored and installed CRCs (4 hex digits each), the method (2
// decimal digits) and the name padded with zero bytes to 20.
std::string member_header(const std::string& name, uint32_t ftime, Method method,
                          const MemberInfo& info);

// Header and stored bytes of one member appended to `out`; returns what the
// header says. Throws std::invalid_argument for a name the header cannot hold.
MemberInfo append_member(const Member& member, std::vector<uint8_t>& out);

// The text of DISK.ID: product name, version and label, each ended by CR LF as
// DOS text files end their lines.
std::string disk_id_text(const std::string& product, const std::string& version,
                         const std::string& label);

} // namespace mkdist
