// The request block the host program passes to a driver, and the driver's
// access to the block of the call in progress.
#pragma once

#include <cstddef> // offsetof for the layout checks
#include <cstdint> // fixed-width field types

namespace drv {

// The 50-byte request block, all words little-endian. The driver never holds
// it in its own memory: it reads and writes the fields through the far-memory
// accessors at the offsets this layout gives.
struct DriverRequest {
    std::uint8_t host_area[10]; // never read; free for the host program
    std::uint16_t command;      // 0..15, or 100 for 13
    std::uint16_t option;       // item, mode code, flags, kind or sub-function
    std::uint16_t x1;
    std::uint16_t y1;
    std::uint16_t x2;
    std::uint16_t y2;
    std::uint16_t colour; // bits 0-7 colour, bits 8-11 cell background
    std::uint16_t unused_18;
    std::uint16_t result; // written by QueryInfo and BlockSize
    std::uint16_t data_offset;
    std::uint16_t data_segment;
    std::uint8_t unused_20[8];
    std::uint16_t attrs_offset;
    std::uint16_t attrs_segment; // 0: no attribute string
    std::uint16_t aux1;
    std::uint16_t aux2;
    std::uint16_t aux3;
};

static_assert(sizeof(DriverRequest) == 50);
static_assert(offsetof(DriverRequest, command) == 0x0A);
static_assert(offsetof(DriverRequest, option) == 0x0C);
static_assert(offsetof(DriverRequest, x1) == 0x0E);
static_assert(offsetof(DriverRequest, y1) == 0x10);
static_assert(offsetof(DriverRequest, x2) == 0x12);
static_assert(offsetof(DriverRequest, y2) == 0x14);
static_assert(offsetof(DriverRequest, colour) == 0x16);
static_assert(offsetof(DriverRequest, result) == 0x1A);
static_assert(offsetof(DriverRequest, data_offset) == 0x1C);
static_assert(offsetof(DriverRequest, data_segment) == 0x1E);
static_assert(offsetof(DriverRequest, attrs_offset) == 0x28);
static_assert(offsetof(DriverRequest, attrs_segment) == 0x2A);
static_assert(offsetof(DriverRequest, aux1) == 0x2C);
static_assert(offsetof(DriverRequest, aux2) == 0x2E);
static_assert(offsetof(DriverRequest, aux3) == 0x30);

// Field offsets inside the block, as the core addresses them.
enum RequestField : std::uint16_t {
    kReqCommand = offsetof(DriverRequest, command),
    kReqOption = offsetof(DriverRequest, option),
    kReqX1 = offsetof(DriverRequest, x1),
    kReqY1 = offsetof(DriverRequest, y1),
    kReqX2 = offsetof(DriverRequest, x2),
    kReqY2 = offsetof(DriverRequest, y2),
    kReqColour = offsetof(DriverRequest, colour),
    kReqResult = offsetof(DriverRequest, result),
    kReqDataOffset = offsetof(DriverRequest, data_offset),
    kReqDataSegment = offsetof(DriverRequest, data_segment),
    kReqAttrsOffset = offsetof(DriverRequest, attrs_offset),
    kReqAttrsSegment = offsetof(DriverRequest, attrs_segment),
    kReqAux1 = offsetof(DriverRequest, aux1),
    kReqAux2 = offsetof(DriverRequest, aux2),
    kReqAux3 = offsetof(DriverRequest, aux3),
};

// Command numbers.
enum Command : std::uint16_t {
    kCmdQueryInfo = 0,
    kCmdSetMode = 1,
    kCmdPutPixel = 2,
    kCmdFillRect = 3,
    kCmdDrawCellText = 4,
    kCmdReadBlock = 5,
    kCmdWriteBlock = 6,
    kCmdBlockSize = 7,
    kCmdMoveBlock = 8,
    kCmdDrawStyledText = 9,
    kCmdDrawFieldText = 10,
    kCmdPutBitmap = 11,
    kCmdFillCells = 12,
    kCmdSetPattern = 13,
    kCmdSelectUpperSet = 14,
    kCmdPalette = 15,
    kCmdCount = 16,
    kCmdSetPatternAlias = 100, // an older number for SetPattern
};

// The value the entry returns in AX for a command it does not know.
constexpr std::uint16_t kNotHandled = 1;

} // namespace drv
