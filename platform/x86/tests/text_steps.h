// Request sequences of the text commands, shared by the differential tests of the planar
// drivers and of drv8514: each starts with SetMode 1 and draws every command's cases.
#pragma once

#include "drivers/common/request.h"
#include "platform/x86/machine.h" // the data segment the attribute string lies in
#include "tests/support/request_steps.h"

#include <initializer_list>
#include <vector>

namespace text_steps {

using drv::DriverRequest;
using request_steps::call;
using request_steps::req;
using request_steps::Step;

// Builds ordered lists of driver calls, each pairing a request block with the bytes it needs as
// data. The text helper makes those bytes, and each sequence copies this mode-setting step to its
// front. Order is part of the test, since later draws land on what earlier steps left on the
// screen.
const Step open = call(req(drv::kCmdSetMode, 1));

// A text string with its terminator, as a step's data.
inline std::vector<std::uint8_t> text(std::initializer_list<std::uint8_t> bytes) {
    std::vector<std::uint8_t> v(bytes);
    v.push_back(0);
    return v;
}

// The fill comes first so that text is drawn over pixels that are already set. The x values 13,
// 101 and 61 each leave 5 when divided by 8, while 16 leaves 0, so both shifted and aligned glyphs
// occur. The upper set is selected just before the last draw; moving it earlier would change what
// the other strings cover.
inline std::vector<Step> cell_text() {
    return {
        open, call(req(drv::kCmdFillRect, 0, 0, 0, 300, 100, 3)),
        call(req(drv::kCmdDrawCellText, 0, 3, 2, 0, 0, 0x0107), text({'A', 'B'})),
        call(req(drv::kCmdDrawCellText, 0, 10, 1, 0, 0, 0x0002),
             text({1, 0xFF, 'A', 1, 0xFF, 'B', 1, 0x0C, 'C', 'C', 0xC9})),
        call(req(drv::kCmdDrawCellText, 1, 0, 4, 0, 0, 0x0F00), text({1, 0xFF, 'W', 'W'})),
        call(req(drv::kCmdDrawCellText, 0x40, 13, 7, 0, 0, 0x0F05), text({'H', 1, 9, 'H', 0xC9})),
        call(req(drv::kCmdDrawCellText, 0x60, 101, 50, 0, 0, 0x000F), text({'M', 'M'})),
        // Aligned to a byte column, and (on drvv7) across the bank boundary at line 512.
        call(req(drv::kCmdDrawCellText, 0x40, 16, 20, 0, 0, 0x000A), text({'A', 'g'})),
        call(req(drv::kCmdDrawCellText, 0x60, 61, 505, 0, 0, 0x000C), text({'W', '@'})),
        call(req(drv::kCmdSelectUpperSet, 1)),
        call(req(drv::kCmdDrawCellText, 0, 0, 6, 0, 0, 0x000E), text({0xC9, 0xFF, 'x'}))};
}

inline std::vector<Step> styled_text() {
    std::vector<Step> steps = {open};
    const std::uint16_t options[] = {0, 0x0100, 0x0300, 0x0103, 0x4500, 0x4403, 0x0701};
    // The index also serves as the row, so each option word draws on its own row, 0 to 6. The
    // bound is written out and must follow the length of the array.
    for (std::uint16_t i = 0; i < 7; ++i) {
        steps.push_back(call(req(drv::kCmdDrawStyledText, options[i], 2, i, 0, 0, 0x0104),
                             text({'Z', 'g', 0xE9, 1, 12, 0x91})));
    }
    steps.push_back(call(req(drv::kCmdDrawStyledText, 0x0100, 8, 0, 0, 0, 0x8F00), text({'Q'})));
    // The attribute string follows the text in the same buffer, at offset 16.
    DriverRequest with_attrs = req(drv::kCmdDrawStyledText, 0, 20, 2, 0, 0, 0x0E02);
    // This must equal the size the text is padded to below, or the request would point away from
    // the attributes.
    with_attrs.attrs_offset = 16;
    with_attrs.attrs_segment = x86::DriverMachine::data_segment;
    std::vector<std::uint8_t> data = text({'X', 'Y', 1, 5, 'Y', 'Z'});
    // The text is six bytes plus its terminator, so nine zeros pad it to 16 and the seven
    // attributes occupy offsets 16 to 22.
    data.resize(16);
    for (std::uint8_t a : {0x20, 0x00, 0x01, 0x25, 0x46, 0x43, 0x00}) {
        data.push_back(a);
    }
    steps.push_back(call(with_attrs, data));
    return steps;
}

// Boxes vary from narrow to wide, and one string contains line feeds. The last box spans 387
// pixels from x 250 and runs past the filled area, which ends at 400.
inline std::vector<Step> field_text() {
    return {open,
            call(req(drv::kCmdFillRect, 0, 0, 0, 400, 200, 2)),
            call(req(drv::kCmdDrawFieldText, 0, 3, 0, 12, 30, 7, 99, 0, 0), text({'A', 'B', 'C'})),
            call(req(drv::kCmdDrawFieldText, 1, 0, 0, 100, 11, 0x0E, 2, 1, 1), text({'A', 'B'})),
            call(req(drv::kCmdDrawFieldText, 1, 0, 40, 100, 51, 0x0E, 2, 0, 1), text({'A', 'B'})),
            call(req(drv::kCmdDrawFieldText, 0, 8, 60, 200, 101, 0x0F, 2, 1, 0),
                 text({'A', 1, 4, 'B', 'C', '\n', 'D', 0xE9, '\n', 'E', 'F'})),
            call(req(drv::kCmdDrawFieldText, 1, 150, 0, 250, 11, 9, 99, 0, 9), text({'K'})),
            call(req(drv::kCmdDrawFieldText, 0, 200, 120, 300, 131, 0xFF, 0, 0xFFFF, 0),
                 text({'K', 'L'})),
            call(req(drv::kCmdDrawFieldText, 0, 250, 150, 637, 165, 0x0A, 0, 0, 4),
                 text({'l', 'o', 'n', 'g', ' ', 't', 'e', 'x', 't', ' ', 'r', 'u', 'n', 's',
                       ' ', 'p', 'a', 's', 't', ' ', 't', 'h', 'e', ' ', 'e', 'n', 'd', ' ',
                       'o', 'f', ' ', 't', 'h', 'e', ' ', 'b', 'o', 'x', '.', '.', '.', '.',
                       '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.'}))};
}

// The second request gives both corners as 0,0, the smallest range, between two larger blocks.
inline std::vector<Step> fill_cells() {
    return {open, call(req(drv::kCmdFillCells, 0, 5, 3, 9, 7, 0x0C0A, 0xB1)),
            call(req(drv::kCmdFillCells, 0, 0, 0, 0, 0, 0x0100, 'A')),
            call(req(drv::kCmdFillCells, 0, 70, 20, 79, 28, 0x0F01, 1))};
}

} // namespace text_steps
