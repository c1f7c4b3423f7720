// The output file being written. No end of the program leaves it half-written
// under its name: the exit deletes a file made for the entry and cuts a file
// appended to back to its old length. A file closed between its parts (its
// disk may be out of the drive) is left alone until it is reopened.
//
// The run's record is bound for the run, as the Ui is; while one is bound,
// the beginning of an output makes its undoing the exit's clean-up (ui.h).
#pragma once

#include <cstdint>

struct OutputInProgress {
    bool active = false;
    bool reachable = true; // false while it is closed between parts
    int handle = -1;
    bool appended = false;
    uint32_t old_length = 0;
    char path[256] = {};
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
