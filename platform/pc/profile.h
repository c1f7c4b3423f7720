// The machine the installer believes it runs on: processor, video board, DOS
// version, memory, and the resident software the probes look for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc {

enum class Cpu : uint8_t { I8086, I286, I386 };
enum class VideoBoard : uint8_t { Mda, Cga, Ega, Vga };

struct MachineProfile {
    std::string name = "386-vga";
    Cpu cpu = Cpu::I386;
    VideoBoard video = VideoBoard::Vga;
    // The EGA/VGA switch setting that INT 10h function 12h reports in CL:
    // 9 is an enhanced colour display, 11 a monochrome one.
    uint8_t ega_switches = 9;
    uint16_t video_ram_kb = 256; // EGA/VGA only: 64, 128, 192 or 256
    uint8_t start_mode = 3;      // the BIOS mode the installer finds
    uint8_t dos_major = 5;
    uint8_t dos_minor = 0;
    uint16_t conventional_kb = 640; // INT 12h
    // The largest block DOS can give the installer at start.
    uint32_t dos_free_bytes = 480000;
    bool math_coprocessor = false;
    bool enhanced_keyboard = true;
    // Expanded memory: version as two decimal digits in one byte (0x40 = 4.0).
    bool ems = false;
    uint8_t ems_version = 0x40;
    uint16_t ems_total_pages = 0;
    uint16_t ems_free_pages = 0;
    bool netbios = false;
    bool ansi_driver = false;
};

const MachineProfile& default_profile();
// The named presets: "xt-cga", "at-ega", "386-vga", "386-mono".
std::optional<MachineProfile> preset_profile(const std::string& name);
std::vector<std::string> preset_names();

// Applies one "key=value" override ("dos=3.30", "video=ega", "cpu=286",
// "ram=512", "free=45000", "ems=4.0/128/40", "ems=none", "netbios=1",
// "ansi=1", "ndp=1", "keyboard=enhanced", "mode=7", "switches=9",
// "vram=256"). Returns an error text, or "" when it was applied.
std::string apply_profile_option(MachineProfile& profile, const std::string& option);

} // namespace pc
