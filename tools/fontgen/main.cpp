// fontgen: writes the drivers' font tables from a bold and a light bitmap
// font.
//
//   fontgen HEIGHT BOLD LIGHT OUTPUT [BOLD_SMALL LIGHT_SMALL]
//
// The fonts are PCF files, gzip-compressed or not. HEIGHT is 16 or 12; a
// source font taller than HEIGHT is cut to it without losing ink, and a glyph
// that cannot be cut so is taken from BOLD_SMALL or LIGHT_SMALL, fonts of
// HEIGHT rows (the generator refuses it when they are not given).
#include "tools/fontgen/font_sets.h"

#include <cstdio>  // messages
#include <fstream> // the table

int main(int argc, char** argv) {
    if (argc != 5 && argc != 7) {
        std::fprintf(stderr, "usage: fontgen HEIGHT BOLD LIGHT OUTPUT [BOLD_SMALL LIGHT_SMALL]\n");
        return 2;
    }
    const int height = std::atoi(argv[1]);
    if (height != 16 && height != 12) {
        std::fprintf(stderr, "fontgen: the height is 16 or 12\n");
        return 2;
    }
    fontgen::PcfFont bold, light, bold_small, light_small;
    std::string error;
    std::vector<fontgen::Cell> sets;
    const bool small = argc == 7;
    if (!fontgen::read_pcf(argv[2], bold, error) || !fontgen::read_pcf(argv[3], light, error) ||
        (small && (!fontgen::read_pcf(argv[5], bold_small, error) ||
                   !fontgen::read_pcf(argv[6], light_small, error)))) {
        std::fprintf(stderr, "fontgen: %s\n", error.c_str());
        return 1;
    }
    const fontgen::SourceFonts fonts{bold, light, small ? &bold_small : nullptr,
                                     small ? &light_small : nullptr};
    if (!fontgen::build_sets(fonts, height, sets, error)) {
        std::fprintf(stderr, "fontgen: %s\n", error.c_str());
        return 1;
    }
    // The command as it is recorded: the source files by their base names.
    auto base = [](const char* path) {
        const std::string p = path;
        return p.substr(p.find_last_of('/') + 1);
    };
    std::string command = std::string("fontgen ") + argv[1];
    for (int i = 2; i < argc; ++i) {
        command += " " + base(argv[i]);
    }
    std::ofstream out(argv[4], std::ios::binary);
    out << fontgen::table_text(sets, height, command);
    if (!out) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
