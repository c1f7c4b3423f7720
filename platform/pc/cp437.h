// Code page 437, the PC's character set, and its Unicode equivalents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pc {

// The glyph the PC shows for a character code (controls included: 01h is a
// smiling face, 1Bh a left arrow). Code 0 shows as a blank.
char32_t cp437_to_unicode(uint8_t code);
// The code page 437 character for a Unicode code point, when there is one.
std::optional<uint8_t> unicode_to_cp437(char32_t code_point);
void append_utf8(std::string& out, char32_t code_point);

} // namespace pc
