// The text workloads of driver_bench, included into driver_bench.cpp after its FillRect table
// (it uses that file's Driver and Workload): a full screen of DrawCellText, one call per cell
// row of a page of running text, the same page at pixel positions, and a full screen of
// FillCells.
//
// Each figure stands beside the floor of its work, the least any loop could do. DrawCellText:
// per glyph row a glyph fetch, one bit-mask OUT, one read and one write (4 instructions), and
// per cell one OUT and one write more for the background. At a pixel position a glyph row
// covers two bytes: the fetch, then for each byte its shift, the mask into the OUT word, the
// OUT, the read, the write and the step to its address (13 instructions). FillCells copies
// every cell but the first through the latches, one string move a byte: per glyph row one
// instruction, one read and one write. DrawStyledText has no instruction floor; its video
// accesses are per glyph row the background's write, then the read and the write of the ink.
#pragma once

// A line of page text, repeated across the screen: letters, spaces and punctuation, so that
// some cells repeat the code before them (and reuse its prepared glyph) and most do not.
inline const char kPageText[] = "Name: ______________  Date: 12.03.1991   Total due:   1,234.56 "
                                "Forms are printed as they are shown.  ";

int cell_rows(const Driver& d) {
    return d.height / (d.width == 1024 ? 16 : 12);
}

int cell_columns(const Driver& d) {
    return d.width / 8;
}

double screen_cells(const Driver& d) {
    return static_cast<double>(cell_rows(d)) * cell_columns(d);
}

drv::DriverRequest cell_text_row(const Driver&, int row) {
    drv::DriverRequest r{};
    r.command = drv::kCmdDrawCellText;
    r.y1 = static_cast<std::uint16_t>(row);
    r.colour = 0x0107;
    return r;
}

// Row `row` of the page: the text from a different start on every row, one cell per column.
std::vector<std::uint8_t> page_row(const Driver& d, int row) {
    std::vector<std::uint8_t> text;
    const std::size_t length = sizeof kPageText - 1;
    for (int c = 0; c < cell_columns(d); ++c) {
        text.push_back(static_cast<std::uint8_t>(kPageText[(7 * row + c) % length]));
    }
    text.push_back(0);
    return text;
}

// The page at pixel positions: x = 3, so every glyph straddles two byte columns, and each row
// 5 lines below its cell row (on drvv7 one of them crosses the bank boundary at line 512).
// One glyph fewer than the columns, so the last one ends inside the line.
constexpr std::uint16_t kPixelX = 3;
constexpr std::uint16_t kPixelDown = 5;

drv::DriverRequest pixel_text_row(const Driver& d, int row) {
    drv::DriverRequest r{};
    r.command = drv::kCmdDrawCellText;
    r.option = 0x40;
    r.x1 = kPixelX;
    r.y1 = static_cast<std::uint16_t>(row * (d.width == 1024 ? 16 : 12) + kPixelDown);
    r.colour = 0x0007;
    return r;
}

std::vector<std::uint8_t> pixel_page_row(const Driver& d, int row) {
    std::vector<std::uint8_t> text = page_row(d, row);
    text.erase(text.end() - 2); // the last glyph
    return text;
}

// The rows whose glyphs stay on the screen.
int pixel_rows(const Driver& d) {
    return cell_rows(d) - 1;
}

double pixel_cells(const Driver& d) {
    return static_cast<double>(pixel_rows(d)) * (cell_columns(d) - 1);
}

drv::DriverRequest styled_text_row(const Driver&, int row) {
    drv::DriverRequest r{};
    r.command = drv::kCmdDrawStyledText;
    r.option = 0x0100; // Font 1, no style
    r.y1 = static_cast<std::uint16_t>(row);
    r.colour = 0x0107;
    return r;
}

drv::DriverRequest full_screen_cells(const Driver& d, int) {
    drv::DriverRequest r{};
    r.command = drv::kCmdFillCells;
    r.x2 = static_cast<std::uint16_t>(cell_columns(d) - 1);
    r.y2 = static_cast<std::uint16_t>(cell_rows(d) - 1);
    r.colour = 0x0107;
    r.aux1 = 0xB1;
    return r;
}

// The floors: instructions, OUTs and video accesses per cell.
const Workload text_workloads[] = {
    {"DrawCellText",
     "drvv7",
     "cell",
     nothing_first,
     cell_text_row,
     page_row,
     screen_cells,
     {64.00, 17.00, 33.00},
     "per row a fetch, an OUT, a read, a write",
     cell_rows,
     true},
    {"DrawCellText",
     "drvega",
     "cell",
     nothing_first,
     cell_text_row,
     page_row,
     screen_cells,
     {48.00, 13.00, 25.00},
     "per row a fetch, an OUT, a read, a write",
     cell_rows,
     true},
    {"DrawCellText",
     "drvv7",
     "pixel cell",
     nothing_first,
     pixel_text_row,
     pixel_page_row,
     pixel_cells,
     {208.00, 32.00, 64.00},
     "per row a fetch, per byte 6",
     pixel_rows,
     true},
    {"DrawCellText",
     "drvega",
     "pixel cell",
     nothing_first,
     pixel_text_row,
     pixel_page_row,
     pixel_cells,
     {156.00, 24.00, 48.00},
     "per row a fetch, per byte 6",
     pixel_rows,
     true},
    {"DrawStyledText",
     "drvv7",
     "cell",
     nothing_first,
     styled_text_row,
     page_row,
     screen_cells,
     {0, 32.00, 48.00},
     "per row 2 OUTs, a write, a read, a write",
     cell_rows,
     true},
    {"DrawStyledText",
     "drvega",
     "cell",
     nothing_first,
     styled_text_row,
     page_row,
     screen_cells,
     {0, 24.00, 36.00},
     "per row 2 OUTs, a write, a read, a write",
     cell_rows,
     true},
    {"FillCells",
     "drvv7",
     "cell",
     nothing_first,
     full_screen_cells,
     no_data,
     screen_cells,
     {16.00, 0, 32.00},
     "per row a move, a read, a write",
     one_call,
     true},
    {"FillCells",
     "drvega",
     "cell",
     nothing_first,
     full_screen_cells,
     no_data,
     screen_cells,
     {12.00, 0, 24.00},
     "per row a move, a read, a write",
     one_call,
     true},
};
