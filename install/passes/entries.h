// Disk blocks and their file entries: what to install from each
// distribution disk, where to, and for which groups and options.
#pragma once

#include <cstdint>

struct FileDef;
struct Script;

// The disk parser's state; the compile pass keeps one for its length.
struct DiskParser {
    bool library_mode = false;
    FileDef* library = nullptr;
    FileDef* last = nullptr;
    char* pending_label =
        nullptr; // a working-disk label waiting for the next applied specification
    char* last_label =
        nullptr; // the label the plan kept last, shared by the entries that repeat it
};

// Reads one disk block after @DEFINEDISK through @ENDDISK and appends its
// DiskDef to the project's disks.
void get_disk(Script& script, DiskParser& parser);
// Reads one entry after @FILE; returns it, or none when the user's groups and
// options do not select it.
FileDef* get_file(Script& script, DiskParser& parser);
// Reads one output specification into the entry.
// `source` is the entry's source name, which `*` stands for.
void parse_out(Script& script, DiskParser& parser, FileDef& entry, const char* source);
// Reads one output specification that does not apply, keeping its label.
void skip_out(Script& script, DiskParser& parser);
