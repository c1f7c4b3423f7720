// mkdist: builds the distribution disks of a product from a manifest.
//
//   mkdist [--installer PATH] MANIFEST OUTPUT_DIR
//
// writes OUTPUT_DIR/<disk folder>/ for every disk of the manifest (its DISK.ID, plain files,
// compressed files and library files), OUTPUT_DIR/<disk folder>.img for every disk with a
// capacity, and OUTPUT_DIR/disks.dat, the @DEFINEDISK blocks with the sizes and CRCs of the
// files. The manifest format is described in manifest.h and printed by "mkdist --help".
#include "tools/mkdist/manifest.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Goes to standard output with exit status 0 when help is asked for, and to standard error with
// status 2 when the command line does not parse. It spells out limits that manifest.cpp enforces
// (name characters, device names, capacities), so a change to those checks has to be made in this
// text as well.
constexpr const char* usage = R"(usage: mkdist [--installer PATH] MANIFEST OUTPUT_DIR
       mkdist --help | --version

Builds distribution disks: OUTPUT_DIR/<folder>/ for each disk (DISK.ID, plain
files, compressed files, libraries), OUTPUT_DIR/<folder>.img, a FAT12 floppy
image, for each disk with a capacity, and OUTPUT_DIR/disks.dat with the
@DEFINEDISK blocks (@LABEL, @FILE with @SIZE and @CRC) for INSTALL.DAT. With
a script line, INSTALL.DAT goes on the first disk, blocks included.
OUTPUT_DIR/mkdist.lst lists what was written; a later run into the same
OUTPUT_DIR removes exactly that first, and refuses a folder holding anything
else. --installer PATH takes INSTALL.EXE from PATH in place of the source of
the manifest's installer line.

Manifest: one statement a line, "#" starts a comment line, words with blanks
in double quotes, sources relative to the manifest. Text after "|" on a file,
compress, library or member line is appended to its script line.

  product NAME VERSION            the first two lines of every DISK.ID
  date YYYY-MM-DD HH:MM[:SS]      date of the disks and files that follow
                                  (before it: SOURCE_DATE_EPOCH, else
                                  1990-01-01 00:00; never the sources' times)
  disk LABEL FOLDER [CAPACITY]    a new disk in OUTPUT_DIR/FOLDER; with 360K,
                                  720K, 1.2M or 1.44M its files must fit (by
                                  clusters and root entries) and its image
                                  is written
  file SOURCE [as NAME] [span]    a plain file (NAME may be SUB\FILE.EXT);
                                  span: what does not fit is cut at the
                                  disk's end and goes on over the next disks
                                  (@OUT on the first part, @APPENDTO on the
                                  others; its script text may hold @OUT only)
  compress SOURCE [as NAME]       an LZW-compressed file (@DECOMPRESS)
  library NAME                    a library file (".LIF" added without extension)
  member SOURCE [as NAME] [stored|lzw]
                                  a member of the open library
  end                             closes the library
  installer SOURCE                INSTALL.EXE (the DOS build) for the first disk
  script HEAD [TAIL]              INSTALL.DAT for the first disk: HEAD, the
                                  @DEFINEDISK blocks, TAIL

Compressed files and library members cannot span: the installer reads each
from one disk. Names are upper-cased; each part of one (SUB\FILE.EXT) is an
8.3 DOS name of letters, digits and $&#@!%'`()-{}_, and no device (CON, PRN,
AUX, NUL, CLOCK$, COM1-COM9, LPT1-LPT9, with any extension). The names on one
disk and in one library differ; disk folders lie inside OUTPUT_DIR, one for
each disk, and no two disks share a label. Product, version and labels are
UTF-8, written in code page 437. mkdist prints the bytes all the files take
once installed, for the script's @REQUIRES.

Example:
  product "Ombrel" "1.0"
  date 1991-03-14 10:30
  disk "Ombrel Disk 1" DISK1 1.44M
  file readme.txt | @OUT *.*
  compress prog.exe as OMBREL.EXE | @GROUP A @OUT *.*
  library DRIVERS
  member drvv7.drv lzw | @OUT DRIVERS\*.*
  end
  disk "Ombrel Disk 2" DISK2 1.44M
  file forms.dat span
)";

} // namespace

int main(int argc, char** argv) {
    // The program's own name is left out, so args[0] is the first real argument and the size tests
    // below count arguments alone.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "mkdist (Ombrel installation set) " << OMBREL_VERSION << "\n";
        return 0;
    }
    std::string installer;
    // The option is recognised only in front of the two paths. Erasing its two words leaves
    // MANIFEST and OUTPUT_DIR at positions 0 and 1, so the code below handles both forms of the
    // command alike.
    if (args.size() == 4 && args[0] == "--installer") {
        installer = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    // A first word with two leading dashes is refused even when the count is right: "--installer
    // PATH" alone is two words and would otherwise pass for a manifest and an output folder.
    if (args.size() != 2 || args[0].rfind("--", 0) == 0) {
        std::cerr << usage;
        return 2;
    }
    std::filesystem::path manifest_path = args[0];
    std::filesystem::path out_dir = args[1];
    // Binary mode hands the bytes over unchanged; the parser takes the carriage return of a CR LF
    // line as a blank.
    std::ifstream in(manifest_path, std::ios::binary);
    if (!in) {
        std::cerr << "mkdist: cannot read " << manifest_path.string() << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        // The starting date, which a date line in the manifest replaces for what follows it. An
        // empty SOURCE_DATE_EPOCH counts as unset, while a malformed one throws.
        uint32_t ftime = mkdist::default_ftime;
        if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch)
            ftime = mkdist::ftime_from_epoch(epoch);
        mkdist::Manifest manifest =
            mkdist::parse_manifest(text.str(), manifest_path.parent_path(), ftime);
        // The override has to wait for the parser, which sets installer_line. build_distribution
        // reads the installer only when that line number is not 0, so without this test the option
        // would be ignored silently. The path is used as typed, not joined to the manifest's
        // folder.
        if (!installer.empty()) {
            if (!manifest.installer_line)
                throw mkdist::ManifestError(0, "--installer: the manifest has no installer line");
            manifest.installer = installer;
        }
        mkdist::Distribution made = mkdist::build_distribution(manifest, out_dir);
        // Reached only when the build succeeded, since its failures throw. The figure counts
        // manifest entries: a library is one entry however many members it has, and DISK.ID,
        // INSTALL.EXE and INSTALL.DAT are not in it.
        for (const auto& disk : manifest.disks)
            std::cout << disk.folder << ": \"" << disk.label << "\", " << disk.entries.size()
                      << (disk.entries.size() == 1 ? " entry" : " entries")
                      << (disk.format ? ", " + disk.folder + ".img\n" : "\n");
        // The space check of the script: @REQUIRES with this figure.
        std::cout << "installed: " << made.installed_bytes << " bytes (@REQUIRES "
                  << made.installed_bytes << ")\n";
    } catch (const std::exception& e) {
        // Parsing, building and filesystem failures that derive from std::exception end here with
        // one message and status 1; status 2 is kept for a wrong command line.
        std::cerr << manifest_path.string() << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
