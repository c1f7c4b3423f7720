// The PNG writer, on libpng.
#include "tools/drvshow/png_writer.h"

#include <png.h> // libpng

#include <cstdio>     // FILE for libpng
#include <functional> // the pixel source
#include <vector>     // the row buffer

namespace drvshow {

namespace {

// Writes a width x height RGB image whose pixels `colour_at` gives.
bool write_rgb_png(int width, int height, const std::function<vga::Rgb8(int, int)>& colour_at,
                   const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    // With no error handlers given, libpng uses its own, which print the message and jump to the
    // point set by setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        // Either pointer may be null here, and libpng accepts that; a write struct whose info
        // struct failed is still released.
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        error = "libpng could not start";
        return false;
    }
    // libpng reports failures by jumping back here. Only plain data lives
    // across the jump.
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    // setjmp returns zero at first and nonzero when a later libpng call fails. It must stand
    // before the first call that can fail, and row is built before it so that the jump does not
    // skip its construction.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = "cannot write " + path;
        return false;
    }
    png_init_io(png, file);
    // Eight bits in three channels match the row buffer: pixel x takes bytes 3x to 3x + 2, so x =
    // 2 fills bytes 6, 7 and 8.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const vga::Rgb8 c = colour_at(x, y);
            row[static_cast<std::size_t>(x) * 3 + 0] = c.red;
            row[static_cast<std::size_t>(x) * 3 + 1] = c.green;
            row[static_cast<std::size_t>(x) * 3 + 2] = c.blue;
        }
        // Without interlacing, one pass from top to bottom is enough, and one row buffer can be
        // reused.
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a full disk may show up only here; the result decides
    // between success and failure.
    if (std::fclose(file) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace

bool write_png(const vga::Adapter& display, const std::string& path, std::string& error) {
    // Checked before the file is opened, so a refusal leaves an existing file at that path
    // unchanged.
    if (!display.graphics()) {
        error = "the display is not in a graphics mode";
        return false;
    }
    return write_rgb_png(
        display.width(), display.height(),
        [&display](int x, int y) { return display.pixel_rgb(x, y); }, path, error);
}

bool write_png(const ai8514::Interface& ai, const std::string& path, std::string& error) {
    if (!ai.is_open()) {
        error = "the Adapter Interface is not open";
        return false;
    }
    // The size is the interface's fixed one. The frame buffer holds palette indexes, and the
    // lambda looks up the colour for each pixel as the row is built.
    return write_rgb_png(
        ai8514::Interface::kWidth, ai8514::Interface::kHeight,
        [&ai](int x, int y) {
            const ai8514::PaletteEntry& e = ai.palette(ai.pixel(x, y));
            return vga::Rgb8{e.red, e.green, e.blue};
        },
        path, error);
}

} // namespace drvshow
