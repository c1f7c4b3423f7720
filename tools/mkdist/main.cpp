// mkdist: builds the distribution disks of a product from a manifest.
//
//   mkdist MANIFEST OUTPUT_DIR
//
// writes OUTPUT_DIR/<disk folder>/ for every disk of the manifest (its
// DISK.ID, plain files, compressed files and library files) and
// OUTPUT_DIR/disks.dat, the @DEFINEDISK blocks with the sizes and CRCs of the
// files, to be placed in INSTALL.DAT. The manifest format is described in
// manifest.h and printed by "mkdist --help".
#include "tools/mkdist/manifest.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

constexpr const char* usage = R"(usage: mkdist MANIFEST OUTPUT_DIR

Builds distribution disks: OUTPUT_DIR/<folder>/ for each disk (DISK.ID, plain
files, compressed files, libraries) and OUTPUT_DIR/disks.dat with the
@DEFINEDISK blocks (@LABEL, @FILE with @SIZE and @CRC) for INSTALL.DAT.

Manifest: one statement a line, "#" starts a comment line, words with blanks
in double quotes, sources relative to the manifest. Text after "|" on a file,
compress, library or member line is appended to its script line.

  product NAME VERSION            the first two lines of every DISK.ID
  date YYYY-MM-DD HH:MM[:SS]      date of the files that follow (default:
                                  each source's modification time)
  disk LABEL FOLDER [CAPACITY]    a new disk in OUTPUT_DIR/FOLDER; with 360K,
                                  720K, 1.2M or 1.44M its files must fit
  file SOURCE [as NAME]           a plain file (NAME may be SUB\FILE.EXT)
  compress SOURCE [as NAME]       an LZW-compressed file (@DECOMPRESS)
  library NAME                    a library file (".LIF" added without extension)
  member SOURCE [as NAME] [stored|lzw]
                                  a member of the open library
  end                             closes the library
  installer SOURCE                INSTALL.EXE (the DOS build) for the first disk

Names are upper-cased; each part of one (SUB\FILE.EXT) is an 8.3 DOS name of
letters, digits and $&#@!%'`()-{}_. The names on one disk and in one library
differ; disk folders lie inside OUTPUT_DIR, one for each disk. mkdist prints
the bytes all the files take once installed, for the script's @REQUIRES.

Example:
  product "Ombrel" "1.0"
  disk "Ombrel Disk 1" DISK1
  file readme.txt | @OUT *.*
  compress prog.exe as OMBREL.EXE | @GROUP A @OUT *.*
  library DRIVERS
  member drvv7.drv lzw | @OUT DRIVERS\*.*
  end
)";

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (argc != 3) {
        std::cerr << usage;
        return 2;
    }
    std::filesystem::path manifest_path = argv[1];
    std::filesystem::path out_dir = argv[2];
    std::ifstream in(manifest_path, std::ios::binary);
    if (!in) {
        std::cerr << "mkdist: cannot read " << manifest_path.string() << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        mkdist::Manifest manifest = mkdist::parse_manifest(text.str(), manifest_path.parent_path());
        mkdist::Distribution made = mkdist::build_distribution(manifest, out_dir);
        std::ofstream out(out_dir / "disks.dat", std::ios::binary | std::ios::trunc);
        out << made.script;
        if (!out) {
            std::cerr << "mkdist: cannot write " << (out_dir / "disks.dat").string() << "\n";
            return 1;
        }
        for (const auto& disk : manifest.disks)
            std::cout << disk.folder << ": \"" << disk.label << "\", " << disk.entries.size()
                      << (disk.entries.size() == 1 ? " entry\n" : " entries\n");
        // The space check of the script: @REQUIRES with this figure.
        std::cout << "installed: " << made.installed_bytes << " bytes (@REQUIRES "
                  << made.installed_bytes << ")\n";
    } catch (const std::exception& e) {
        std::cerr << manifest_path.string() << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
