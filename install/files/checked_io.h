// The file operations that retry on DOS errors until they succeed or the
// user aborts, and the measurement of a drive's size and free space.
#pragma once

#include "install/dos.h"

#include <cstddef>
#include <cstdint>

// Each asks Retry or Abort in alert_win (error_win for s_write) with the DOS
// error text when the call fails, and repeats it on Retry.
[[nodiscard]] int s_read(int handle, void* buffer, unsigned count);
// Writes all `count` bytes to the file on `drive` (a letter). A short write
// is retried from where it stopped; when the disk has less free space than
// `count`, "Drive %c: only has %lu bytes free" ends the installation.
void s_write(char drive, const void* buffer, unsigned count, int handle);
void s_close(int handle);
uint32_t s_seek(int handle, int32_t offset, DosSeek from);
[[nodiscard]] int s_open(const char* path, DosAccess access, DosTranslation translation);
// Deletes a temporary file: "Unable to delete temp file \"%s\"" when it
// stays, so that no run ends well with one left behind.
void s_delete_temporary(const char* path);

// Total and free bytes of a drive (DOS function 36h); a drive DOS cannot
// measure ends the installation with "Unable to determine disk size".
uint32_t drive_size(char letter);
uint32_t drive_free(char letter);
