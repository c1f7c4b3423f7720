#include "install/engine/output_progress.h"

#include "install/dos.h"           // close, delete, open, seek, truncate
#include "install/engine/paths.h"  // PathText
#include "install/screen/errors.h" // fatal
#include "install/screen/ui.h"     // the exit's clean-up

#include <cstdio>  // snprintf
#include <cstring> // strcmp, strlen

namespace {

// The run's record: bound by the session's owner for the run.
OutputInProgress* bound = nullptr;

// Everything the exit undoes: the output, then the temporaries.
void discard_step() {
    output_discard();
    temporaries_discard();
}

void make_exit_undo_step() {
    if (Ui* run = bound_ui())
        run->exit_cleanup = discard_step;
}

} // namespace

void bind_output(OutputInProgress* output) {
    bound = output;
}

void output_begun(const char* path, int handle, bool appended, uint32_t old_length) {
    if (!bound)
        return;
    OutputFile& file = bound->file;
    file.active = true;
    file.handle = handle;
    file.appended = appended;
    file.old_length = old_length;
    PathText(file.path, sizeof file.path).put(path);
    make_exit_undo_step();
}

void output_handle(int handle) {
    if (!bound)
        return;
    bound->file.handle = handle;
    bound->file.reachable = true;
}

void output_parked() {
    if (!bound)
        return;
    bound->file.handle = -1;
    bound->file.reachable = false;
}

void output_done() {
    if (bound)
        bound->file = OutputFile{};
}

void output_discard() {
    if (!bound || !bound->file.active)
        return;
    OutputFile output = bound->file;
    bound->file = OutputFile{};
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

namespace {

Temporary* find_temporary(const char* path) {
    for (Temporary& t : bound->temporaries)
        if (t.path[0] && std::strcmp(t.path, path) == 0)
            return &t;
    return nullptr;
}

// Copies `text` whole into `into`; false when it does not fit, since a cut
// path would name another file.
bool copy_path(char (&into)[256], const char* text) {
    if (std::strlen(text) >= sizeof into)
        return false;
    std::snprintf(into, sizeof into, "%s", text);
    return true;
}

} // namespace

void temporary_made(const char* path, int handle) {
    if (!bound)
        return;
    Temporary* t = find_temporary(path);
    for (Temporary& slot : bound->temporaries)
        if (!t && !slot.path[0])
            t = &slot;
    if (!t)
        fatal("Internal error: too many temporary files");
    *t = Temporary{};
    if (!copy_path(t->path, path))
        fatal("Path too long: \"%s\"", path);
    t->handle = handle;
    make_exit_undo_step();
}

void temporary_handle(const char* path, int handle) {
    if (!bound)
        return;
    if (Temporary* t = find_temporary(path))
        t->handle = handle;
}

void temporary_stands_in(const char* path, const char* name, const char* restore_from) {
    if (!bound)
        return;
    Temporary* t = find_temporary(path);
    if (!t)
        return;
    if (!copy_path(t->name, name) || !copy_path(t->restore_from, restore_from))
        t->name[0] = t->restore_from[0] = 0;
}

void temporary_gone(const char* path) {
    if (!bound)
        return;
    if (Temporary* t = find_temporary(path))
        *t = Temporary{};
}

void temporaries_discard() {
    if (!bound)
        return;
    for (Temporary& slot : bound->temporaries) {
        if (!slot.path[0])
            continue;
        Temporary t = slot;
        slot = Temporary{};
        // No questions here: this runs on the way out. A close or delete
        // that fails leaves a temporary the next run makes anew or deletes.
        if (t.handle >= 0)
            best_effort(dos_close(t.handle));
        if (t.name[0] && !dos_access(t.name)) {
            const char* from = t.restore_from[0] ? t.restore_from : t.path;
            if (dos_rename(from, t.name) != 0)
                continue; // the temporary stays: the next run gives the name back
        }
        if (dos_access(t.path))
            best_effort(dos_delete(t.path));
    }
}
