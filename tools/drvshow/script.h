// drvshow's request scripts: one request per line, run in order against a
// back end. The format is described in script.cpp and in the usage text.
#pragma once

#include "tools/drvshow/backend.h"

#include <istream> // the script
#include <string>  // error text

namespace drvshow {

// The memory the script runner uses: the request block, the inline data of
// a line (pattern, bitmap) and the buffer slots of ReadBlock and WriteBlock,
// each buffer a 64 KB segment of its own. The places leave room for the
// emulated machine of the image back end: its vectors, return point and
// interface table below 0800h:0000h, the image at 2000h:0000h and the caller's
// stack in segment 8000h.
constexpr std::uint16_t kRequestSegment = 0x0800;
constexpr std::uint16_t kDataSegment = 0x9000;
constexpr int kSlotCount = 6;
constexpr std::uint16_t kSlotSegments[kSlotCount] = {0x1000, 0x3000, 0x4000,
                                                     0x5000, 0x6000, 0x7000};

// Runs every line of `script`. On a malformed line stops and returns false
// with `error` naming the line; a request the driver does not handle (AX = 1)
// is an error too.
bool run_script(std::istream& script, DriverBackend& backend, std::string& error);

} // namespace drvshow
