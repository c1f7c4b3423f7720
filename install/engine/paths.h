// Paths of DOS: taking a path apart into drive, directory, base name and
// extension, and putting one together.
#pragma once

#include <cstddef>

// Splits `path` at its drive (up to the colon), directory (up to the last
// backslash or slash), base name and extension (after the last dot of the
// file part). Any output may be nullptr. `drive` needs 2 bytes; the others
// strlen(path) + 3.
// - drive: the letter alone, or "" without one;
// - dir: "" without a directory part, else with a backslash at each end
//   ("DIR\X" gives "\DIR\", a root stays "\");
// - name: the base name, a final dot removed;
// - ext: the extension without its dot.
void split_path(const char* path, char* drive, char* dir, char* name, char* ext);

// Puts a path together in `size` bytes at `out`, cut short as snprintf
// would: the paths of each file installed are made several times, where
// snprintf's parsing of its format costs more than the rest of the work.
class PathText {
  public:
    PathText(char* out, size_t size);
    PathText& put(char c);
    PathText& put(const char* text);

  private:
    char* at_;   // where the next character goes; none in no room at all
    char* last_; // the place of the terminating zero at the latest
};
