/*
 * Wraps the DOS file calls in loops that show the error, ask Retry or Abort, and try again, so a
 * caller gets a result only from a call that succeeded. s_write also measures the drive to tell a
 * full disk from other failures, and ends the installation when the space cannot be enough. The
 * size and free space functions share measure, which ends in a fatal error for a drive DOS cannot
 * report on.
 */
#include "install/files/checked_io.h"

#include "install/screen/chars.h"
#include "install/screen/dialogs.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"

namespace {

DosDiskFree measure(char letter) {
    char upper = upper_char(letter);
    // DOS takes the drive number in one byte, 1 for A; anything that is no
    // drive letter lands on a number DOS rejects.
    auto number = static_cast<uint8_t>(upper - 'A' + 1);
    DosDiskFree d = dos_disk_free(number);
    // DOS function 36h reports an invalid drive with 0xFFFF in this field; multiplying it would
    // give a meaningless size.
    if (d.sectors_per_cluster == 0xFFFF)
        fatal("Unable to determine disk size");
    return d;
}

} // namespace

int s_read(int handle, void* buffer, unsigned count) {
    for (;;) {
        int n = dos_read(handle, buffer, count);
        if (n >= 0)
            return n;
        dos_error_line(alert_win);
        wputs(alert_win, "Unable to read file");
        retry_abort(alert_win);
    }
}

void s_write(char drive, const void* buffer, unsigned count, int handle) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    unsigned done = 0;
    for (;;) {
        // Each try starts after the bytes already written: if 200 of 512 went out, the next call
        // writes 312 from offset 200, and nothing is written twice.
        int n = dos_write(handle, bytes + done, count - done);
        if (n > 0)
            done += static_cast<unsigned>(n);
        if (done == count)
            return;
        dos_error_line(error_win);
        wputs(error_win, "Unable to write file");
        uint32_t free = drive_free(drive);
        if (count > free) {
            wputs(error_win, "Drive %c: only has %lu bytes free", drive,
                  static_cast<unsigned long>(free));
            wait_esc(error_win);
            terminate_install();
        }
        // DOS ends a write short, with no error, when the disk is full; the
        // free space it reports may still say otherwise (a quota, or space
        // another program took).
        if (n >= 0)
            wputs(error_win, "Drive %c: is full; it reports %lu bytes free", drive,
                  static_cast<unsigned long>(free));
        retry_abort(error_win);
    }
}

void s_close(int handle) {
    while (dos_close(handle) != 0) {
        dos_error_line(alert_win);
        wputs(alert_win, "Unable to close file");
        retry_abort(alert_win);
    }
}

uint32_t s_seek(int handle, int32_t offset, DosSeek from) {
    for (;;) {
        int64_t position = dos_seek(handle, offset, from);
        if (position >= 0)
            return static_cast<uint32_t>(position);
        dos_error_line(alert_win);
        wputs(alert_win, "Unable to seek to proper file position: s_seek");
        retry_abort(alert_win);
    }
}

int s_open(const char* path, DosAccess access, DosTranslation translation) {
    for (;;) {
        int handle = dos_open(path, access, translation);
        if (handle >= 0)
            return handle;
        // With no error text, nullptr goes to wputs directly, since it must not be formatted
        // through "%s".
        if (const char* text = doserror_text(nullptr))
            wputs(alert_win, "%s", text);
        else
            wputs(alert_win, nullptr);
        wputs(alert_win, "Unable to open file: %s", path);
        retry_abort(alert_win);
    }
}

void s_delete_temporary(const char* path) {
    // A name already gone is what the delete was for.
    while (dos_delete(path) != 0 && file_exists(path)) {
        dos_error_line(alert_win);
        wputs(alert_win, "Unable to delete temp file \"%s\"", path);
        retry_abort(alert_win);
    }
}

uint32_t drive_size(char letter) {
    DosDiskFree d = measure(letter);
    // Widening the first factor makes the whole product unsigned 32-bit: 354 clusters of 2 sectors
    // of 512 bytes give 362496.
    return uint32_t{d.total_clusters} * d.bytes_per_sector * d.sectors_per_cluster;
}

uint32_t drive_free(char letter) {
    DosDiskFree d = measure(letter);
    return uint32_t{d.available_clusters} * d.bytes_per_sector * d.sectors_per_cluster;
}
