// The text workloads of driver_bench, included into driver_bench.cpp after its FillRect table
// (it uses that file's Driver and Workload): a full screen of DrawCellText, one call per cell
// row of a page of running text, and a full screen of FillCells.
//
// Text has no earlier drawing to compare with; the anchor is the budget the drawing loop is
// built to: per cell, one bit-mask OUT per glyph row and one more for the background, one
// video read per glyph row and one write per row plus the background's; for FillCells, one
// read and one write per byte of every cell but the first (instructions: none).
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

drv::DriverRequest full_screen_cells(const Driver& d, int) {
    drv::DriverRequest r{};
    r.command = drv::kCmdFillCells;
    r.x2 = static_cast<std::uint16_t>(cell_columns(d) - 1);
    r.y2 = static_cast<std::uint16_t>(cell_rows(d) - 1);
    r.colour = 0x0107;
    r.aux1 = 0xB1;
    return r;
}

const Workload text_workloads[] = {
    {"DrawCellText",
     "drvv7",
     "cell",
     nothing_first,
     cell_text_row,
     page_row,
     screen_cells,
     {0, 17.00, 33.00},
     "budget: per row an OUT, a read, a write",
     cell_rows},
    {"DrawCellText",
     "drvega",
     "cell",
     nothing_first,
     cell_text_row,
     page_row,
     screen_cells,
     {0, 13.00, 25.00},
     "budget: per row an OUT, a read, a write",
     cell_rows},
    {"FillCells",
     "drvv7",
     "cell",
     nothing_first,
     full_screen_cells,
     no_data,
     screen_cells,
     {0, 0, 32.00},
     "budget: a read and a write per byte"},
    {"FillCells",
     "drvega",
     "cell",
     nothing_first,
     full_screen_cells,
     no_data,
     screen_cells,
     {0, 0, 24.00},
     "budget: a read and a write per byte"},
};
