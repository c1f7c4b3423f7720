// drvshow: runs a request script through a display driver and writes the
// screen as a PNG, so that a person can look at what the driver draws.
#include "tools/drvshow/backend.h"
#include "tools/drvshow/png_writer.h"
#include "tools/drvshow/script.h"

#include <fstream>   // the script file
#include <iostream>  // usage and errors
#include <memory>    // the back end
#include <stdexcept> // faults of an image
#include <string>    // arguments
#include <vector>    // arguments

namespace {

// Parses the command line, builds a back end, runs the whole script on it and only then writes one
// picture. A failure at any step prints a message and ends the program, so the output file is not
// touched unless the script ran to its end. The exit status is 0 for success, 2 for a wrong
// command line or unknown driver, and 1 for other reported failures.
const char kUsage[] =
    "usage: drvshow [--image FILE.drv] DRIVER SCRIPT OUTPUT.png\n"
    "  DRIVER  drvv7 (1024 x 768, Video Seven VGA), drvega (640 x 350, EGA) or\n"
    "          drv8514 (1024 x 768, 8514/A Adapter Interface)\n"
    "  --image run the driver's real-mode image FILE.drv in the processor\n"
    "          emulator instead of its hosted build; DRIVER names its display\n"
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
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string image;
    // The size test guards both args[0] and args[1]. The option is recognised only in front:
    // `--image d.drv drvega s.txt o.png` loses two arguments and leaves the three expected below.
    if (args.size() >= 2 && args[0] == "--image") {
        image = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 3) {
        std::cerr << kUsage;
        return 2;
    }
    // These references point into args, so they must be taken after the erase above, which shifts
    // the elements.
    const std::string& driver = args[0];
    const std::string& script_path = args[1];
    const std::string& output = args[2];
    try {
        std::unique_ptr<drvshow::DriverBackend> backend =
            image.empty() ? drvshow::make_hosted_backend(driver)
                          : drvshow::make_image_backend(driver, image);
        // Null means only that the name is unknown; an unusable image file throws and is handled
        // at the bottom.
        if (!backend) {
            std::cerr << "drvshow: unknown driver '" << driver << "'\n" << kUsage;
            return 2;
        }
        std::ifstream script(script_path);
        if (!script) {
            std::cerr << "drvshow: cannot open " << script_path << "\n";
            return 1;
        }
        std::string error;
        if (!drvshow::run_script(script, *backend, error)) {
            std::cerr << "drvshow: " << script_path << ": " << error << "\n";
            return 1;
        }
        // drv8514 shows its picture through the interface; the planar drivers on the VGA.
        const ai8514::Interface* ai = backend->adapter_interface();
        const bool written = ai != nullptr ? drvshow::write_png(*ai, output, error)
                                           : drvshow::write_png(backend->display(), output, error);
        if (!written) {
            std::cerr << "drvshow: " << error << "\n";
            return 1;
        }
    } catch (const std::runtime_error& e) {
        // Arrives here when the image is refused or when the driver faults during the script.
        std::cerr << "drvshow: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
