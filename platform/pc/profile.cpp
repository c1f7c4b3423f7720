/*
 * Builds the profile that describes an emulated PC, in two steps. A caller picks a preset by name,
 * or takes the default, and then applies key=value options to its own copy one at a time. Options
 * take effect in the order given, so a later one overrides an earlier one. Each either succeeds
 * with an empty string or returns a message and leaves the profile as it was.
 */
#include "platform/pc/profile.h"

#include <cstdlib>

namespace pc {

namespace {

// Like the other presets, this sets only what differs or matters here; fields not named keep the
// defaults of MachineProfile.
MachineProfile make_xt_cga() {
    MachineProfile p;
    p.name = "xt-cga";
    p.cpu = Cpu::I8086;
    p.video = VideoBoard::Cga;
    p.video_ram_kb = 16;
    p.start_mode = 3;
    p.dos_major = 3;
    p.dos_minor = 30;
    p.conventional_kb = 640;
    p.enhanced_keyboard = false;
    return p;
}

MachineProfile make_at_ega() {
    MachineProfile p;
    p.name = "at-ega";
    p.cpu = Cpu::I286;
    p.video = VideoBoard::Ega;
    p.ega_switches = 9;
    p.video_ram_kb = 256;
    p.start_mode = 3;
    p.dos_major = 4;
    p.dos_minor = 0;
    p.math_coprocessor = true;
    return p;
}

MachineProfile make_386_mono() {
    MachineProfile p;
    p.name = "386-mono";
    p.video = VideoBoard::Mda;
    p.video_ram_kb = 4;
    p.start_mode = 7;
    return p;
}

// Base 0 lets strtoul take hex and octal too: "0x10" is 16 and "010" is 8, while "08" fails at the
// 8. Empty text, trailing characters and a leading minus are refused. An overflow yields the
// largest unsigned long, which the limit then rejects. `value` may be overwritten even on failure.
bool parse_uint(const std::string& text, unsigned long max, unsigned long& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 0);
    return *end == '\0' && value <= max && text[0] != '-';
}

// Matches exact lower-case words; `value` stays untouched when none fits.
bool parse_flag(const std::string& text, bool& value) {
    if (text == "1" || text == "yes" || text == "on") {
        value = true;
        return true;
    }
    if (text == "0" || text == "no" || text == "off" || text == "none") {
        value = false;
        return true;
    }
    return false;
}

// "5.0" or "3.30": the minor part is read as the number DOS reports.
bool parse_version(const std::string& text, uint8_t& major, uint8_t& minor) {
    // Both parts must parse before either output is written. "3.30" gives 3 and 30, but "3.3"
    // gives 3 and 3.
    auto dot = text.find('.');
    unsigned long a = 0, b = 0;
    if (dot == std::string::npos || !parse_uint(text.substr(0, dot), 255, a) ||
        !parse_uint(text.substr(dot + 1), 255, b))
        return false;
    major = static_cast<uint8_t>(a);
    minor = static_cast<uint8_t>(b);
    return true;
}

} // namespace

// Built on the first call and kept until the program ends, so the reference may be held.
const MachineProfile& default_profile() {
    static const MachineProfile profile;
    return profile;
}

std::optional<MachineProfile> preset_profile(const std::string& name) {
    if (name == "386-vga")
        return default_profile();
    if (name == "xt-cga")
        return make_xt_cga();
    if (name == "at-ega")
        return make_at_ega();
    if (name == "386-mono")
        return make_386_mono();
    return std::nullopt;
}

// Kept by hand in step with the names preset_profile accepts.
std::vector<std::string> preset_names() {
    return {"386-vga", "at-ega", "xt-cga", "386-mono"};
}

std::string apply_profile_option(MachineProfile& p, const std::string& option) {
    auto eq = option.find('=');
    if (eq == std::string::npos)
        return "machine option \"" + option + "\" is not key=value";
    const std::string key = option.substr(0, eq);
    const std::string value = option.substr(eq + 1);
    const std::string bad = "bad value for machine option " + key + ": \"" + value + "\"";
    unsigned long n = 0;

    if (key == "dos") {
        return parse_version(value, p.dos_major, p.dos_minor) ? "" : bad;
    } else if (key == "cpu") {
        if (value == "86" || value == "8086")
            p.cpu = Cpu::I8086;
        else if (value == "286")
            p.cpu = Cpu::I286;
        else if (value == "386")
            p.cpu = Cpu::I386;
        else
            return bad;
    } else if (key == "video") {
        // The only board that also sets the start mode, so a mode option has to follow it to win.
        if (value == "mda" || value == "mono") {
            p.video = VideoBoard::Mda;
            p.start_mode = 7;
        } else if (value == "cga") {
            p.video = VideoBoard::Cga;
        } else if (value == "ega") {
            p.video = VideoBoard::Ega;
        } else if (value == "vga") {
            p.video = VideoBoard::Vga;
        } else {
            return bad;
        }
    } else if (key == "ram") {
        if (!parse_uint(value, 640, n))
            return bad;
        p.conventional_kb = static_cast<uint16_t>(n);
    } else if (key == "free") {
        // Counted in bytes, unlike ram: 640 * 1024 = 655360.
        if (!parse_uint(value, 655360, n))
            return bad;
        p.dos_free_bytes = static_cast<uint32_t>(n);
    } else if (key == "ems") {
        if (value == "none" || value == "0") {
            p.ems = false;
            return "";
        }
        // version/total/free, e.g. 4.0/128/40
        auto s1 = value.find('/');
        // A missing first slash carries over into s2, so one test catches both.
        auto s2 = s1 == std::string::npos ? s1 : value.find('/', s1 + 1);
        uint8_t major = 0, minor = 0;
        unsigned long total = 0, avail = 0;
        if (s2 == std::string::npos || !parse_version(value.substr(0, s1), major, minor) ||
            major > 9 || minor > 9 ||
            !parse_uint(value.substr(s1 + 1, s2 - s1 - 1), 65535, total) ||
            !parse_uint(value.substr(s2 + 1), 65535, avail) || avail > total)
            return bad;
        p.ems = true;
        // One decimal digit per nibble, hence the limit of 9 on each: 4.0 becomes 0x40, and 3.2
        // becomes 0x32.
        p.ems_version = static_cast<uint8_t>(major << 4 | minor);
        p.ems_total_pages = static_cast<uint16_t>(total);
        p.ems_free_pages = static_cast<uint16_t>(avail);
    } else if (key == "netbios") {
        return parse_flag(value, p.netbios) ? "" : bad;
    } else if (key == "ansi") {
        return parse_flag(value, p.ansi_driver) ? "" : bad;
    } else if (key == "ndp") {
        return parse_flag(value, p.math_coprocessor) ? "" : bad;
    } else if (key == "keyboard") {
        if (value == "enhanced")
            p.enhanced_keyboard = true;
        else if (value == "standard")
            p.enhanced_keyboard = false;
        else
            return bad;
    } else if (key == "mode") {
        if (!parse_uint(value, 255, n))
            return bad;
        p.start_mode = static_cast<uint8_t>(n);
    } else if (key == "switches") {
        if (!parse_uint(value, 15, n))
            return bad;
        p.ega_switches = static_cast<uint8_t>(n);
    } else if (key == "vram") {
        // Allows 64, 128, 192 and 256; zero passes the remainder test, so the lower bound must
        // exclude it.
        if (!parse_uint(value, 256, n) || n < 64 || n % 64 != 0)
            return bad;
        p.video_ram_kb = static_cast<uint16_t>(n);
    } else {
        return "unknown machine option \"" + key + "\"";
    }
    return "";
}

} // namespace pc
