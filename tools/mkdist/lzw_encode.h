// The LZW encoder of the distribution tool: it writes exactly the code stream
// the installer's decompressor reads.
//
// Codes are 9 to 13 bits wide, packed least significant bit first without
// gaps: 0-255 literal bytes, 256 clear, 257 end of data, 258-8191 table
// entries. A stream opens with a clear code; an empty input is the end code
// alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mkdist {

struct LzwOptions {
    // A clear code follows as soon as the table's next free code reaches this
    // (at most 8192, a full table); smaller values give streams with clear
    // codes in the middle.
    unsigned table_limit = 8192;
    // The decoder's stack holds strings of at most 3999 bytes, so a match
    // stops growing there.
    unsigned max_string = 3999;
};

std::vector<uint8_t> lzw_encode(std::span<const uint8_t> data, const LzwOptions& options = {});

} // namespace mkdist
