/*
 * Builds the pieces of a distribution disk in memory. append_member ties most of it together: it
 * compresses or copies the data, takes checksums of both forms, lets member_header format them and
 * appends header and stored bytes to the caller's buffer. The disk label text and the packed date
 * are independent helpers.
 */
#include "tools/mkdist/dist_formats.h"

#include "install/engine/crc16.h"
#include "tools/mkdist/lzw_encode.h"

#include <cstdio>
#include <stdexcept>

namespace mkdist {

uint16_t crc16(std::span<const uint8_t> data, uint16_t crc) {
    return ::crc16(crc, data.data(), data.size());
}

uint32_t dos_ftime(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    if (tm.tm_year < 80)
        return (0u << 9 | 1u << 5 | 1u) << 16;
    uint32_t date =
        static_cast<uint32_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    // 13:45:30 packs as 13 << 11 | 45 << 5 | 15 = 6DAFh; an odd second is rounded down.
    uint32_t time = static_cast<uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return date << 16 | time;
}

std::string member_header(const std::string& name, uint32_t ftime, Method method,
                          const MemberInfo& info) {
    // The explicit length 5 keeps the zero byte in the set of refused characters.
    if (name.empty() || name.size() > member_name_max ||
        name.find_first_of(std::string(" \t\r\n\0", 5)) != std::string::npos)
        throw std::invalid_argument("member name must be 1 to 14 characters without blanks: " +
                                    name);
    // Three 8-digit, two 4-digit and one 2-digit field make 34 characters, plus the terminator;
    // the resize to 54 then leaves 20 for the name.
    char numbers[35];
    std::snprintf(numbers, sizeof numbers, "%08X%08X%08X%04X%04X%02d", ftime, info.stored_size,
                  info.size, info.stored_crc, info.crc, static_cast<int>(method));
    std::string header(numbers, 34);
    header += name;
    header.resize(member_header_size, '\0');
    return header;
}

MemberInfo append_member(const Member& member, std::vector<uint8_t>& out) {
    std::vector<uint8_t> stored =
        member.method == Method::Lzw ? lzw_encode(member.data) : member.data;
    MemberInfo info{static_cast<uint32_t>(member.data.size()), static_cast<uint32_t>(stored.size()),
                    crc16(member.data), crc16(stored)};
    // Throws on a bad name before `out` is touched.
    std::string header = member_header(member.name, member.ftime, member.method, info);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), stored.begin(), stored.end());
    return info;
}

std::string disk_id_text(const std::string& product, const std::string& version,
                         const std::string& label) {
    return product + "\r\n" + version + "\r\n" + label + "\r\n";
}

} // namespace mkdist
