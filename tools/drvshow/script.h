// drvshow's request scripts: one request per line, run in order against a
// back end. The format is described in script.cpp and in the usage text.
#pragma once

#include "tools/drvshow/backend.h"

#include <istream> // the script
#include <string>  // error text

namespace drvshow {

// The memory the script runner uses: the request block, the inline data of
// a line (pattern, bitmap) and the buffer slots of ReadBlock and WriteBlock.
constexpr std::uint16_t kRequestSegment = 0x1000;
constexpr std::uint16_t kDataSegment = 0x2000;
constexpr std::uint16_t kFirstSlotSegment = 0x3000; // slot n at 3000h + n x 1000h
constexpr int kSlotCount = 6;

// Runs every line of `script`. On a malformed line stops and returns false
// with `error` naming the line; a request the driver does not handle (AX = 1)
// is an error too.
bool run_script(std::istream& script, DriverBackend& backend, std::string& error);

} // namespace drvshow
