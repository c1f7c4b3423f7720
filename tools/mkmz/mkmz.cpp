// mkmz: wraps a linked flat driver binary (code at offset 0, data from the paragraph recorded at
// offset 9) in its 512-byte header, and refuses an image whose code or data outgrows a segment.
#include "tools/mkmz/mz_header.h"

#include <cstdio>   // std::printf, std::fprintf for the size report
#include <fstream>  // reading the flat binary, writing the image file
#include <iterator> // std::istreambuf_iterator
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mkmz FLAT-BINARY IMAGE-FILE NAME\n");
        return 2;
    }
    const char* name = argv[3];
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mkmz: %s: cannot open %s\n", name, argv[1]);
        return 1;
    }
    const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in), {}};

    std::string why;
    const auto layout = mz::image_layout(image, why);
    if (!layout) {
        // The sizes are printed even on failure so that the overflow can be judged at once.
        std::fprintf(stderr, "mkmz: %s: %s (image %zu bytes, limit %u bytes per part)\n", name,
                     why.c_str(), image.size(), mz::segment_limit);
        return 1;
    }
    const auto header = mz::header_block(static_cast<std::uint32_t>(image.size()));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "mkmz: %s: cannot write %s\n", name, argv[2]);
        return 1;
    }
    std::printf("%s: code %u bytes up to the data paragraph, data %u bytes (limit %u each), file "
                "%zu bytes\n",
                name, layout->data_start, layout->data_bytes, mz::segment_limit,
                header.size() + image.size());
    return 0;
}
