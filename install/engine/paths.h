// Paths of DOS: taking a path apart into drive, directory, base name and
// extension.
#pragma once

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
