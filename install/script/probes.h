// The system probes behind the value keywords: DOS version, processor,
// keyboard, expanded and conventional memory, ANSI console driver, NetBIOS,
// video hardware, files and drives. A missing facility gives 0; only the
// drive measurement (install/files/checked_io.h) can fail.
#pragma once

#include <cstdint>

struct Project;

// Reads the DOS version (function 30h); the main flow calls it once at start.
void probes_init();
// Reads again the facts that may change while the installer runs: the
// expanded-memory manager's version and pages, the BIOS memory size and the
// equipment word. Every operand of a condition starts with it.
void probes_refresh();
// @OSMAJOR..@REMOVABLE except @NOOVERWRITE and @ABORT.
bool is_value_keyword(int16_t token);
// The value of a value keyword; reads the keyword's argument where it has one.
uint32_t probe_value(Project& p, int16_t token);
