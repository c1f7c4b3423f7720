// DISK.ID: the check of a distribution disk, and the identity the installer
// writes on a working floppy. Input: "NAME\nVERSION\nLABEL" (what the script
// says), "\n--\n", the DISK.ID on A:, "\n--\n", the keys.
//
// Checks, for an identity of printable characters: a disk the installer
// takes has an identity file that begins with the product, version and
// label (case aside, line ends aside); an identity it writes is three CR LF
// lines and is taken as that disk again at once.
#include "install/engine/diskid.h"
#include "fuzz/check.h"
#include "fuzz/installer_pc.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

std::string text_of(std::span<const uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string folded(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The file as one text: CR and LF out, each line up to a NUL (where the
// installer's C strings end), up to a Ctrl-Z, lower case.
std::string flat(const fuzz::Bytes& file) {
    std::string text;
    bool cut = false;
    for (uint8_t b : file) {
        if (b == 0x1A)
            break;
        if (b == '\n')
            cut = false;
        else if (b == 0)
            cut = true;
        else if (b != '\r' && !cut)
            text += static_cast<char>(b);
    }
    return folded(text);
}

// An identity of printable characters, which DOS text lines carry as they are.
bool plain(const std::string& s) {
    return s.size() <= 99 && std::all_of(s.begin(), s.end(), [](char c) {
               return static_cast<unsigned char>(c) >= 0x20;
           });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::InstallerPc pc;
    auto parts = fuzz::split(data, size, 3);
    std::string identity = text_of(parts[0]);
    std::string lines[3];
    for (int i = 0, at = 0; i < 3; ++i) {
        size_t end = std::min(identity.find('\n', at), identity.size());
        lines[i] = identity.substr(std::min<size_t>(at, identity.size()), end - at);
        lines[i] = lines[i].substr(0, lines[i].find('\0'));
        at = static_cast<int>(std::min(end + 1, identity.size()));
    }

    pc.start(parts[2]);
    pc.write('A', "DISK.ID", parts[1]);
    pc.session.project.name = plan_strdup(lines[0].c_str(), "fuzz");
    pc.session.project.version = plan_strdup(lines[1].c_str(), "fuzz");
    pc.session.project.in_drive = 'A';
    pc.session.project.out_drive = 'C';
    auto* disk = plan_new<DiskDef>("fuzz");
    disk->label = plan_strdup(lines[2].c_str(), "fuzz");

    const bool plain_identity = plain(lines[0]) && plain(lines[1]) && plain(lines[2]);
    if (pc.run([&] {
            check_master_disk(pc.session.project, *disk, pc.session.copying.master_seen);
        }) &&
        plain_identity) {
        auto file = pc.read('A', "DISK.ID");
        fuzz::check(file && flat(*file).starts_with(folded(lines[0] + lines[1] + lines[2])),
                    "a disk taken names the product, its version and the label");
    }

    if (plain_identity) {
        pc.start({});
        pc.session.project.name = plan_strdup(lines[0].c_str(), "fuzz");
        pc.session.project.version = plan_strdup(lines[1].c_str(), "fuzz");
        pc.session.project.in_drive = 'C';
        pc.session.project.out_drive = 'C';
        disk = plan_new<DiskDef>("fuzz");
        disk->label = plan_strdup(lines[2].c_str(), "fuzz");
        bool written = pc.run([&] { write_disk_id(pc.session.project, lines[2].c_str()); });
        fuzz::check(written, "the identity is written");
        std::string expected = lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n";
        fuzz::check(pc.read('C', "DISK.ID") == fuzz::Bytes(expected.begin(), expected.end()),
                    "the identity written is three lines");
        fuzz::check(pc.run([&] {
            check_master_disk(pc.session.project, *disk, pc.session.copying.master_seen);
        }),
                    "the identity written is taken at once");
    }
    return 0;
}
