// The whole installer on the sample distribution: both disks of demo/ (made
// with mkdist once) in drive A:, an empty C:, and INSTALL.DAT from the input
// on the first disk. Input: the script, "\n--\n", the keys of the user.
//
// The seeds are the sample's own script; what the fuzzer makes of it runs
// every pass on real disks. The check is the sanitizers' and the PC model's:
// whatever the script and the keys, the run ends through the program's exit.
#include "fuzz/check.h"
#include "fuzz/installer_pc.h"
#include "install/main/main_flow.h"
#include "tools/mkdist/manifest.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The sample's disks, built once and kept in memory.
struct Sample {
    struct File {
        const char* drive;
        std::string name;
        fuzz::Bytes bytes;
    };
    std::vector<File> files;

    Sample() {
        fs::path dist =
            fs::temp_directory_path() / ("ombrel-fuzz-sample-" + std::to_string(getpid()));
        std::ifstream in(fs::path(OMBREL_SOURCE_DIR) / "demo/manifest");
        std::stringstream text;
        text << in.rdbuf();
        mkdist::Manifest m =
            mkdist::parse_manifest(text.str(), fs::path(OMBREL_SOURCE_DIR) / "demo");
        mkdist::build_distribution(m, dist);
        for (auto [disk, drive] : {std::pair{"disk1", "A"}, std::pair{"disk2", "A2"}})
            for (const auto& entry : fs::directory_iterator(dist / disk)) {
                std::ifstream file(entry.path(), std::ios::binary);
                files.push_back({drive, entry.path().filename().string(),
                                 fuzz::Bytes(std::istreambuf_iterator<char>(file), {})});
            }
        fs::remove_all(dist);
    }

    void insert(const fuzz::InstallerPc& pc) const {
        for (const File& f : files)
            pc.write(f.drive, f.name, f.bytes);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::InstallerPc pc;
    static const Sample sample;
    auto parts = fuzz::split(data, size, 2);
    pc.start(parts[1]);
    sample.insert(pc);
    pc.write("A", "INSTALL.DAT", parts[0]);
    pc.machine.set_start("A:\\");
    bool returned = pc.run([&] { run_install(pc.session); });
    fuzz::check(!returned, "the installer ends through the program's exit");
    return 0;
}
