// The whole installer on the sample distribution: the files of demo/ on one
// disk (made with mkdist once) in drive A:, an empty C:, and INSTALL.DAT from
// the input on that disk. Input: the script, "\n--\n", the keys of the user.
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
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The sample's disks, built once and kept in memory.
// The sample's files on one disk, as sample_manifest says.
constexpr const char* sample_manifest = R"(product "Ombrel Sample" 1.0
date 1991-03-14 10:30
disk "Master Distribution Disk 1" disk1
file src/README.TXT
file src/OMBREL.CFG
compress src/MANUAL.TXT
library FORMS
member src/INVOICE.FRM lzw
member src/LETTER.FRM lzw
member src/ORDER.FRM
end
file src/EXTRAS.TXT | @GROUP X
)";

// The disk, built once and kept in memory.
struct Sample {
    std::vector<std::pair<std::string, fuzz::Bytes>> files;

    Sample() {
        fs::path dist =
            fs::temp_directory_path() / ("ombrel-fuzz-sample-" + std::to_string(getpid()));
        mkdist::Manifest m =
            mkdist::parse_manifest(sample_manifest, fs::path(OMBREL_SOURCE_DIR) / "demo");
        mkdist::build_distribution(m, dist);
        for (const auto& entry : fs::directory_iterator(dist / "disk1")) {
            std::ifstream file(entry.path(), std::ios::binary);
            files.emplace_back(entry.path().filename().string(),
                               fuzz::Bytes(std::istreambuf_iterator<char>(file), {}));
        }
        fs::remove_all(dist);
    }

    void insert(const fuzz::InstallerPc& pc) const {
        for (const auto& [name, bytes] : files)
            pc.write('A', name, bytes);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::InstallerPc pc;
    static const Sample sample;
    auto parts = fuzz::split(data, size, 2);
    pc.start(parts[1], "A:\\");
    sample.insert(pc);
    pc.write('A', "INSTALL.DAT", parts[0]);
    bool returned = pc.run([&] { run_install(pc.session); });
    fuzz::check(!returned, "the installer ends through the program's exit");
    return 0;
}
