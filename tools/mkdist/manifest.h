// The manifest of a distribution: which disks to make and what goes on each.
//
// One statement a line; "#" starts a comment line; words are separated by
// blanks and a word with blanks is written in double quotes (\" and \\ inside).
// Sources are host paths relative to the manifest's folder. Everything after a
// "|" on a file, compress, library or member line is copied to the end of its
// script line (output specifications, @GROUP, @OPTION and the like).
//
//   product NAME VERSION          the first two lines of every DISK.ID
//   date YYYY-MM-DD HH:MM[:SS]    date and time of the disks and files that follow;
//                                 before it, SOURCE_DATE_EPOCH or 1990-01-01 00:00
//   disk LABEL FOLDER [CAPACITY]  a new disk, written to OUTPUT_DIR/FOLDER; with
//                                 360K, 720K, 1.2M or 1.44M its files must fit, and
//                                 OUTPUT_DIR/FOLDER.img is its floppy image
//   file SOURCE [as NAME] [span]  a plain file (NAME may hold a directory: SUB\F.TXT);
//                                 with span, what does not fit goes on over the next disks
//   compress SOURCE [as NAME]     a compressed file: one LZW member named NAME
//   library NAME                  a library file (".LIF" added without an extension)
//   member SOURCE [as NAME] [stored|lzw]
//                                 a member of the open library, stored by default
//   end                           closes the library
//   installer SOURCE              the DOS program INSTALL.EXE, copied to the root of the
//                                 first disk (it runs the installation, so no script line)
//   script HEAD [TAIL]            INSTALL.DAT on the first disk: HEAD, the disk blocks, TAIL
//
// NAME defaults to the source's file name; names are upper-cased, and each
// part of one is an 8.3 DOS name and no device name. Two entries of one disk,
// or two members of one library, never share a name; two disks never share a
// folder or a label. Product, version and labels are UTF-8 in the manifest and
// code page 437 on the disks.
#pragma once

#include "platform/fat/format.h"
#include "tools/mkdist/dist_formats.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace mkdist {

// A manifest that cannot be built, with its line (0 when not tied to one).
class ManifestError : public std::runtime_error {
  public:
    ManifestError(int line, const std::string& message)
        : std::runtime_error(line ? "line " + std::to_string(line) + ": " + message : message),
          line_(line) {}
    int line() const { return line_; }

  private:
    int line_;
};

// The date of the files that come before a date line (1990-01-01 00:00), as DOS packs it.
inline constexpr uint32_t default_ftime = (10u << 9 | 1u << 5 | 1u) << 16;

struct MemberSpec {
    std::filesystem::path source;
    std::string name; // name inside the library
    Method method;
    uint32_t ftime;    // DOS date and time
    std::string extra; // script text after the name
    int line;
};

enum class EntryKind { Plain, Compressed, Library };

struct EntrySpec {
    EntryKind kind;
    std::filesystem::path source; // none for a library
    std::string name;             // path on the disk, from its root
    uint32_t ftime;
    std::string extra;
    std::vector<MemberSpec> members; // a library's
    int line;
    bool span = false; // a plain file that may go on over the next disks
};

struct DiskSpec {
    std::string label;  // code page 437
    std::string folder; // relative to OUTPUT_DIR, inside it
    std::vector<EntrySpec> entries;
    int line;
    const fat::Format* format = nullptr; // the diskette the files must fit on, or none
    uint32_t ftime = default_ftime;      // of DISK.ID, the installer, the script and the image
};

struct Manifest {
    std::string product;
    std::string version;
    std::vector<DiskSpec> disks;
    std::filesystem::path installer; // INSTALL.EXE for the first disk, or none
    int installer_line = 0;
    std::filesystem::path script_head; // INSTALL.DAT for the first disk, or none
    std::filesystem::path script_tail; // or none
    int script_line = 0;
};

// Reads a manifest; sources are relative to `base`; files before the first date line get
// `ftime`. Throws ManifestError.
Manifest parse_manifest(const std::string& text, const std::filesystem::path& base,
                        uint32_t ftime = default_ftime);

// SOURCE_DATE_EPOCH (seconds since 1970 in UTC) as a DOS date and time. Throws ManifestError
// for text that is not such a number or a date outside DOS's 1980 to 2107.
uint32_t ftime_from_epoch(const std::string& seconds);

struct Distribution {
    std::string script;           // the @DEFINEDISK blocks for INSTALL.DAT
    uint64_t installed_bytes = 0; // what all the files take once installed
};

// Writes under `out_dir` every disk's folder (DISK.ID, plain files, compressed files,
// libraries, the parts of spanned files; INSTALL.EXE and INSTALL.DAT on the first), the image
// of every disk with a capacity, disks.dat with the @DEFINEDISK blocks (@SIZE and @CRC of every
// plain and compressed file) and mkdist.lst, the list of what it wrote. A second run removes
// what the list names first. Throws ManifestError, before anything is written or removed, when
// a disk's files do not fit on it or `out_dir` holds files that mkdist did not write.
Distribution build_distribution(const Manifest& manifest, const std::filesystem::path& out_dir);

} // namespace mkdist
