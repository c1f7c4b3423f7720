#include "install/engine/output_progress.h"

#include "install/dos.h"       // close, delete, open, seek, truncate
#include "install/screen/ui.h" // the exit's clean-up

#include <cstdio> // snprintf

namespace {

// The run's record: bound by the session's owner for the run.
OutputInProgress* bound = nullptr;

} // namespace

void bind_output(OutputInProgress* output) {
    bound = output;
}

void output_begun(const char* path, int handle, bool appended, uint32_t old_length) {
    if (!bound)
        return;
    bound->active = true;
    bound->handle = handle;
    bound->appended = appended;
    bound->old_length = old_length;
    std::snprintf(bound->path, sizeof bound->path, "%s", path);
    if (Ui* run = bound_ui())
        run->exit_cleanup = output_discard;
}

void output_handle(int handle) {
    if (!bound)
        return;
    bound->handle = handle;
    bound->reachable = true;
}

void output_parked() {
    if (!bound)
        return;
    bound->handle = -1;
    bound->reachable = false;
}

void output_done() {
    if (bound)
        *bound = OutputInProgress{};
}

void output_discard() {
    if (!bound || !bound->active)
        return;
    OutputInProgress output = *bound;
    *bound = OutputInProgress{};
    if (!output.reachable)
        return;
    // No questions here: this runs on the way out as well.
    if (output.handle >= 0)
        best_effort(dos_close(output.handle));
    if (!output.appended) {
        best_effort(dos_delete(output.path));
        return;
    }
    int handle = dos_open(output.path, DOS_WRITE, DOS_BINARY);
    if (handle < 0)
        return;
    if (dos_seek(handle, static_cast<int32_t>(output.old_length), DOS_SEEK_SET) >= 0)
        best_effort(dos_truncate(handle));
    best_effort(dos_close(handle));
}
