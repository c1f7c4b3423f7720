// The frame both boot-file updates share: finding the boot disk, opening the
// file to read and the file to write according to the change list's mode (in
// place with a backup, a prototype file beside it, or a listing on the
// screen), the line reading and writing of the merge, and the closing report.
#pragma once

#include "install/plan/plan.h" // PlanText
#include "install/script/reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct BootChanges;
struct Project;
struct Script;

// The three names of a boot file in the root of its drive.
struct BootNames {
    const char* name;      // "AUTOEXEC.BAT"
    const char* backup;    // "AUTOEXEC.BAK", the original after a rewrite
    const char* prototype; // "AUTOEXEC.NEW"
};

// The files of one boot-file update, kept by the update for its length. The
// merge is written to a temporary file in the same folder, which replaces
// its target only once it is whole, committed to the disk and closed: the
// target's name holds the old file or the new one at every step. It is
// missing only between the two renames of a rewrite, while the backup and
// the temporary file hold both whole, and between the deletion of an old
// prototype and the rename of the merge that holds its lines.
struct BootFile {
    char drive = 0;
    BootNames names{};
    // The file being read: -1 when there is none (the merge then acts as for
    // an empty file).
    int in = -1;
    // The temporary file being written: -1 when nothing is written.
    int out = -1;
    // "has been" while the file is changed on disk, "should be" while the
    // changes are only listed; the second placeholder of every change report.
    const char* verb = "has been";
    std::string target;        // the path the merge goes to
    std::string temporary;     // the path it is written to first
    bool replaces = false;     // the target exists and is replaced
    bool keeps_backup = false; // the target replaced goes to the backup name
    bool write_failed = false; // a write was given up: the merge goes elsewhere
    // The old prototype was deleted and the merge, which holds its lines,
    // could not take its name: the merge stays for the next run.
    bool merge_kept = false;
    // An existing file was moved to the backup name, so that the closing
    // report only speaks of an original when there was one.
    bool backup_made = false;
    // The reader over `in`, with comment removal off: "/*" in a boot file is
    // text like any other.
    Reader reader{};
};

// The boot drive letter: COMSPEC's drive when it names one, else the output
// drive. Asks for the boot disk when COMSPEC's file is not there and the disk
// may be elsewhere.
char find_boot_drive(const Project& p);

// Reads the quoted text of `keyword` into the next of `count` slots (the
// list ends with an empty slot); `limit` texts at most.
void add_block_text(Reader& r, PlanText* slots, int& count, int limit, const char* keyword,
                    const char* missing);

// A keyword both boot-file blocks take: the mode keywords, @TERSE and the
// conditionals; anything else is not expected.
void block_keyword(Script& script, BootChanges& changes, int16_t token);

// Opens `file` for `changes.mode` on the root of `drive`, asking first for
// @ASKOVERWRITE and falling back from the file itself to a prototype and
// from a prototype to the screen listing; the mode it ends up with is left in
// `changes.mode`. What a stopped run left is first undone or finished: a
// rewrite stopped between its renames gets the original back under its name,
// a prototype whose old file was deleted gets its merge, and any other
// temporary file is removed.
void open_boot_file(BootFile& file, BootChanges& changes, char drive, const BootNames& names);
// Puts the merge in place once it is written: closes the files, and renames
// the temporary file to its target (a rewrite moves the original to the
// backup first). A merge that is not `changed` is thrown away instead, and
// the target and its backup are left alone. True when it is done or nothing
// was written. When a write,
// the close or a rename failed, the target is as it was, the temporary file
// is gone, and `file` is open again for the next mode of the fallback:
// false, and the merge is to be made once more.
[[nodiscard]] bool commit_boot_file(BootFile& file, BootChanges& changes, bool changed);

// The closing message: no changes, the file rewritten with its backup, the
// prototype written, or the listing kept on the screen until a key.
void report_boot_file(const BootFile& file, bool changed, const BootChanges& changes);

// Reads the next line of the input into `line`: carriage returns dropped, a
// line feed, the end or a Ctrl-Z ending it, one trailing whitespace character
// removed. False at the end of the file (an empty line ended by the end or
// Ctrl-Z), and at once when there is no input.
[[nodiscard]] bool read_boot_line(BootFile& file, std::string& line);

// Writes `text` and CR LF to the output when the mode writes a file. A
// failed write is shown with Retry or Abort; Abort gives it up.
void boot_write_line(BootFile& file, const BootChanges& changes, const std::string& text);

// One change report on the console: with @SCREENPROTO always, with
// @OVERWRITE unless @TERSE, never with @DISKPROTO.
void boot_report(const BootChanges& changes, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
