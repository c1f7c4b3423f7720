// What a stopped run must not leave behind: the output file being written and
// the other temporary files of the step in progress. No end of the program
// leaves an output half-written under its name: the exit deletes a file made
// for the entry and cuts a file appended to back to its old length. A file
// closed between its parts (its disk may be out of the drive) is left alone
// until it is reopened.
//
// The run's record is bound for the run, as the Ui is; while one is bound,
// the beginning of an output or a temporary makes their undoing the exit's
// clean-up (ui.h).
#pragma once

#include <cstdint>

struct OutputFile {
    bool active = false;
    bool reachable = true; // false while it is closed between parts
    int handle = -1;
    bool appended = false;
    uint32_t old_length = 0;
    char path[256] = {};
};

// The other temporary files of the step in progress (the expansion's input
// TEMP.$$$, an appended target stepped aside, a boot file's merge). Every end
// of the program closes and deletes them. One that stands in for `name`
// while that name is free gives it back first: `restore_from` (or, when
// empty, the temporary itself, then whole) is renamed to it; should that
// fail, the temporary stays for the next run to finish.
struct Temporary {
    int handle = -1;
    char path[256] = {}; // empty: the slot is free
    char name[256] = {};
    char restore_from[256] = {};
};
constexpr int temporary_slots = 3;

struct OutputInProgress {
    OutputFile file;
    Temporary temporaries[temporary_slots]{};
};

// Binds the run's record (none to unbind). With none bound, the calls below
// keep nothing and the exit has no output to undo.
void bind_output(OutputInProgress* output);

// Binds a record for the life of a scope.
class OutputBinding {
  public:
    explicit OutputBinding(OutputInProgress& output) { bind_output(&output); }
    ~OutputBinding() { bind_output(nullptr); }
    OutputBinding(const OutputBinding&) = delete;
    OutputBinding& operator=(const OutputBinding&) = delete;
};

// Starts the record of `path`, open as `handle`.
void output_begun(const char* path, int handle, bool appended, uint32_t old_length);
// The handle now open on it, or -1 once it is closed and still in its drive.
void output_handle(int handle);
// Closed between parts: its disk may leave the drive.
void output_parked();
// The output is whole: the record ends.
void output_done();
// Closes the output and deletes it or cuts it back, and ends the record;
// nothing when there is none or it is parked.
void output_discard();

// Starts the record of the temporary `path`, open as `handle` (-1: closed).
void temporary_made(const char* path, int handle);
// The handle now open on it, -1 once it is closed.
void temporary_handle(const char* path, int handle);
// From now on it stands in for `name` as described above.
void temporary_stands_in(const char* path, const char* name, const char* restore_from);
// The temporary is gone, or has its place: the record ends.
void temporary_gone(const char* path);
// Closes and deletes every temporary recorded (giving back the names they
// stand in for), and ends their records.
void temporaries_discard();
