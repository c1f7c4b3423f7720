// drvshow: runs a request script through a display driver and writes the
// screen as a PNG, so that a person can look at what the driver draws.
#include "tools/drvshow/backend.h"
#include "tools/drvshow/png_writer.h"
#include "tools/drvshow/script.h"

#include <fstream>  // the script file
#include <iostream> // usage and errors
#include <string>   // arguments

namespace {

const char kUsage[] =
    "usage: drvshow DRIVER SCRIPT OUTPUT.png\n"
    "  DRIVER  drvv7 (1024 x 768, Video Seven VGA) or drvega (640 x 350, EGA)\n"
    "  SCRIPT  one request per line, '#' comments; numbers decimal or 0x hex,\n"
    "          data bytes hex:\n"
    "    setmode OPTION [AUX1]              pixel X Y COLOUR\n"
    "    fill X1 Y1 X2 Y2 COLOUR            pattern B0 .. B31\n"
    "    readblock X1 Y1 X2 Y2 SLOT         writeblock X1 Y1 X2 Y2 SLOT   (slots 0-5)\n"
    "    move KIND X1 Y1 X2 Y2 WIDTH HEIGHT\n"
    "    bitmap MODE X1 Y1 X2 Y2 COLOUR STRIDE BYTES...\n"
    "    palette INDEX RED GREEN BLUE       upperset OPTION\n"
    "    request COMMAND [FIELD=VALUE...] [BYTES...]\n"
    "          FIELD: option x1 y1 x2 y2 colour aux1 aux2 aux3\n"
    "  The screen is written after the last line, in the palette in force.\n";

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << kUsage;
        return 2;
    }
    auto backend = drvshow::make_hosted_backend(argv[1]);
    if (!backend) {
        std::cerr << "drvshow: unknown driver '" << argv[1] << "'\n" << kUsage;
        return 2;
    }
    std::ifstream script(argv[2]);
    if (!script) {
        std::cerr << "drvshow: cannot open " << argv[2] << "\n";
        return 1;
    }
    std::string error;
    if (!drvshow::run_script(script, *backend, error)) {
        std::cerr << "drvshow: " << argv[2] << ": " << error << "\n";
        return 1;
    }
    if (!drvshow::write_png(backend->display(), argv[3], error)) {
        std::cerr << "drvshow: " << error << "\n";
        return 1;
    }
    return 0;
}
