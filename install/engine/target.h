// Where an entry of the plan goes.
#pragma once

#include <cstddef>

struct Project;
struct FileDef;

// The target path of an entry: out_name itself for an absolute entry,
// otherwise "%c:%s%s" with the output drive, the subdirectory and out_name
// (drive D, "\DIR\" and "FILE.EXE" give "D:\DIR\FILE.EXE").
void target_path(const Project& p, const FileDef& entry, char* path, size_t size);
