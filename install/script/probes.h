// The system probes behind the value keywords: DOS version, processor,
// keyboard, expanded and conventional memory, ANSI console driver, NetBIOS,
// video hardware, files and drives. A missing facility gives 0; only the
// drive measurement (install/files/checked_io.h) can fail.
#pragma once

#include <cstdint>

struct Script;

// What the probes know of the machine. The DOS version is read once; the
// memory facts are read again before every operand, since a resident
// program may have taken or given back memory while the installer waited.
struct Facts {
    uint8_t dos_major = 0, dos_minor = 0;
    uint8_t emm_major = 0, emm_minor = 0;
    uint16_t emm_total_pages = 0, emm_free_pages = 0;
    uint16_t ram_kb = 0;
    uint16_t equipment = 0;
};

// Reads the DOS version (function 30h); the main flow calls it once at start.
void probes_init(Facts& facts);
// Reads again the facts that may change while the installer runs: the
// expanded-memory manager's version and pages, the BIOS memory size and the
// equipment word. Every operand of a condition starts with it.
void probes_refresh(Facts& facts);
// @OSMAJOR..@REMOVABLE except @NOOVERWRITE and @ABORT.
bool is_value_keyword(int16_t token);
// The value of a value keyword; reads the keyword's argument where it has one.
uint32_t probe_value(Script& script, int16_t token);
