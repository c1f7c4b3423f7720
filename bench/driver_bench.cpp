// The planar drivers' drawing cost in the real images: each workload runs one command through
// drvv7.drv or drvega.drv on the emulated 386 (platform/x86) and prints, per unit of work (a
// video byte for fills, a cell for text), the instructions executed, the OUT instructions and
// the video memory accesses, beside the anchor: the same figure measured on the images before
// the drawing loop it measures was reworked, or for text the floor of its work. Instruction counts
// do not depend on the machine that runs the emulator, so one run gives the figures exactly.
//
//     driver_bench [NAME=IMAGE ...]
//
// runs the images the build made, or the named ones instead (drvv7=old/drvv7.drv), which is how
// an anchor is measured. A workload is one row of the table below.
#include "drivers/common/request.h"
#include "platform/vga/vga.h"
#include "platform/x86/image_runner.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace {

struct Driver {
    const char* name;
    const char* image;
    vga::Model model;
    std::uint16_t width, height;
};

const Driver drivers[] = {
    {"drvv7", OMBREL_DRVV7_IMAGE, vga::Model::VgaV7, 1024, 768},
    {"drvega", OMBREL_DRVEGA_IMAGE, vga::Model::Ega, 640, 350},
};

// What one measured call did, per unit of work.
struct Figures {
    double instructions = 0;
    double outs = 0;
    double vram_accesses = 0; // reads and writes
};

int one_call(const Driver&) {
    return 1;
}

// One command measured on one driver after SetMode 1 and the workload's own preparation.
struct Workload {
    const char* command;
    const char* driver;
    const char* unit;
    // Requests run before the measured one, uncounted (a pattern, a font choice ...).
    std::vector<drv::DriverRequest> (*prepare)(const Driver&);
    // The measured call `call` (0, 1 ... calls - 1): a full screen of text is one call per
    // cell row.
    drv::DriverRequest (*request)(const Driver&, int call);
    // The request's data buffer (a string for the text commands), empty for none.
    std::vector<std::uint8_t> (*data)(const Driver&, int call);
    // Units of work the measured call does: the divisor of every figure.
    double (*units)(const Driver&);
    Figures anchor; // zero where there is none yet
    const char* anchor_note;
    // How many measured calls the workload makes, all counted together.
    int (*calls)(const Driver&) = one_call;
    // The anchor is the floor of the work (the least any loop could do) rather than an earlier
    // measurement; the ratio is then the figure over the floor.
    bool anchor_is_floor = false;
};

std::vector<drv::DriverRequest> nothing_first(const Driver&) {
    return {};
}

std::vector<std::uint8_t> no_data(const Driver&, int) {
    return {};
}

drv::DriverRequest full_screen_fill(const Driver& d, int) {
    drv::DriverRequest r{};
    r.command = drv::kCmdFillRect;
    r.x2 = static_cast<std::uint16_t>(d.width - 1);
    r.y2 = static_cast<std::uint16_t>(d.height - 1);
    r.colour = 5;
    return r;
}

double screen_bytes(const Driver& d) {
    return d.width / 8.0 * d.height;
}

// The anchors: the images of the commit before the FillRect rework (a bit-mask OUT for every
// byte), run by this program.
const Workload workloads[] = {
    {"FillRect",
     "drvv7",
     "video byte",
     nothing_first,
     full_screen_fill,
     no_data,
     screen_bytes,
     {16.14, 1.00, 2.00},
     "one bit-mask OUT per byte"},
    {"FillRect",
     "drvega",
     "video byte",
     nothing_first,
     full_screen_fill,
     no_data,
     screen_bytes,
     {15.20, 1.00, 2.00},
     "one bit-mask OUT per byte"},
};

// The text commands' workloads, text_workloads[], in a file of their own.
#include "bench/text_workloads.h"

Figures measure(const Workload& w, const Driver& d, const std::string& image) {
    vga::Adapter display(d.model);
    x86::ImageRunner runner(image, display);
    drv::DriverRequest mode{};
    mode.command = drv::kCmdSetMode;
    mode.option = 1;
    runner.run(mode);
    for (drv::DriverRequest r : w.prepare(d)) {
        runner.run(r);
    }
    double instructions = 0, outs = 0, vram = 0;
    for (int n = 0; n < w.calls(d); ++n) {
        drv::DriverRequest r = w.request(d, n);
        std::vector<std::uint8_t> data = w.data(d, n);
        runner.machine().count_instructions(true);
        runner.run(r, data);
        const x86::CallResult& call = runner.last();
        instructions += static_cast<double>(call.instructions);
        outs += call.port_writes;
        vram += call.video_reads + call.video_writes;
    }
    const double units = w.units(d);
    return Figures{instructions / units, outs / units, vram / units};
}

void print_ratio(double ratio) {
    if (ratio > 0) {
        std::printf(" %6.2fx", ratio);
    } else {
        std::printf(" %7s", "-");
    }
}

void print_header(const char* anchor, const char* ratio) {
    std::printf("%-14s %-7s %-10s %8s %8s %7s %6s %7s %8s %7s   %s is\n", "command", "driver",
                "unit", "instr", anchor, ratio, "OUTs", anchor, "VRAM", anchor, anchor);
}

} // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> images;
    for (const Driver& d : drivers) {
        images[d.name] = d.image;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos || images.count(arg.substr(0, eq)) == 0) {
            std::fprintf(stderr, "usage: %s [drvv7=IMAGE] [drvega=IMAGE]\n", argv[0]);
            return 2;
        }
        images[arg.substr(0, eq)] = arg.substr(eq + 1);
    }

    std::printf("Real driver images on the emulated 386; figures per unit of work, the anchor "
                "or the floor\nbeside them (rep movsb counts one instruction per byte moved).\n");
    try {
        std::vector<const Workload*> all;
        for (const Workload& w : workloads) {
            all.push_back(&w);
        }
        for (const Workload& w : text_workloads) {
            all.push_back(&w);
        }
        int table = -1; // 0: beside an anchor, 1: beside the floor
        for (const Workload* each : all) {
            const Workload& w = *each;
            if (table != int{w.anchor_is_floor}) {
                table = w.anchor_is_floor;
                std::printf("\n");
                print_header(w.anchor_is_floor ? "floor" : "anchor",
                             w.anchor_is_floor ? "x floor" : "ratio");
            }
            const Driver* d = nullptr;
            for (const Driver& candidate : drivers) {
                if (std::strcmp(candidate.name, w.driver) == 0) {
                    d = &candidate;
                }
            }
            const Figures now = measure(w, *d, images[w.driver]);
            std::printf("%-14s %-7s %-10s %8.2f", w.command, w.driver, w.unit, now.instructions);
            if (w.anchor.instructions > 0) {
                std::printf(" %8.2f", w.anchor.instructions);
            } else {
                std::printf(" %8s", "-");
            }
            if (w.anchor.instructions > 0 && now.instructions > 0) {
                print_ratio(w.anchor_is_floor ? now.instructions / w.anchor.instructions
                                              : w.anchor.instructions / now.instructions);
            } else {
                print_ratio(0);
            }
            std::printf(" %6.2f %7.2f %8.2f %7.2f   %s\n", now.outs, w.anchor.outs,
                        now.vram_accesses, w.anchor.vram_accesses, w.anchor_note);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "driver_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
