// The manifest of a distribution: which disks to make and what goes on each.
//
// One statement a line; "#" starts a comment line; words are separated by
// blanks and a word with blanks is written in double quotes (\" and \\ inside).
// Sources are host paths relative to the manifest's folder. Everything after a
// "|" on a file, compress, library or member line is copied to the end of its
// script line (output specifications, @GROUP, @OPTION and the like).
//
//   product NAME VERSION          the first two lines of every DISK.ID
//   date YYYY-MM-DD HH:MM[:SS]    date and time of the files that follow;
//                                 without it each source's modification time
//   disk LABEL FOLDER [CAPACITY]  a new disk, written to OUTPUT_DIR/FOLDER; with
//                                 360K, 720K, 1.2M or 1.44M its files must fit
//   file SOURCE [as NAME]         a plain file (NAME may hold a directory: SUB\F.TXT)
//   compress SOURCE [as NAME]     a compressed file: one LZW member named NAME
//   library NAME                  a library file (".LIF" added without an extension)
//   member SOURCE [as NAME] [stored|lzw]
//                                 a member of the open library, stored by default
//   end                           closes the library
//   installer SOURCE              the DOS program INSTALL.EXE, copied to the root of the
//                                 first disk (it runs the installation, so no script line)
//
// NAME defaults to the source's file name; names are upper-cased, and each
// part of one is an 8.3 DOS name. Two entries of one disk, or two members of
// one library, never share a name; two disks never share a folder.
#pragma once

#include "platform/pc/drives.h"
#include "tools/mkdist/dist_formats.h"

#include <ctime>
#include <filesystem>
#include <optional>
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

struct MemberSpec {
    std::filesystem::path source;
    std::string name; // name inside the library
    Method method;
    std::optional<std::time_t> date;
    std::string extra; // script text after the name
    int line;
};

enum class EntryKind { Plain, Compressed, Library };

struct EntrySpec {
    EntryKind kind;
    std::filesystem::path source; // none for a library
    std::string name;             // path on the disk, from its root
    std::optional<std::time_t> date;
    std::string extra;
    std::vector<MemberSpec> members; // a library's
    int line;
};

struct DiskSpec {
    std::string label;
    std::string folder; // relative to OUTPUT_DIR, inside it
    std::vector<EntrySpec> entries;
    int line;
    std::optional<pc::Capacity> capacity; // the diskette the files must fit on
};

struct Manifest {
    std::string product;
    std::string version;
    std::vector<DiskSpec> disks;
    std::filesystem::path installer; // INSTALL.EXE for the first disk, or none
    int installer_line = 0;
};

// Reads a manifest; sources are relative to `base`. Throws ManifestError.
Manifest parse_manifest(const std::string& text, const std::filesystem::path& base);

struct Distribution {
    std::string script;           // the @DEFINEDISK blocks for INSTALL.DAT
    uint64_t installed_bytes = 0; // what all the files take once installed
};

// Writes every disk's folder under `out_dir` (DISK.ID, plain files, compressed
// files, libraries) and returns the @DEFINEDISK blocks for INSTALL.DAT, with
// @SIZE and @CRC of every plain and compressed file. Throws ManifestError,
// before anything is written when a disk's files do not fit on it.
Distribution build_distribution(const Manifest& manifest, const std::filesystem::path& out_dir);

} // namespace mkdist
