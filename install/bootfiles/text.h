// Small text helpers of the boot-file editor: upper case, character classes
// of boot-file lines, root paths and printf-style formatting without a
// length limit.
#pragma once

#include "install/screen/chars.h" // upper_char

#include <cstdarg>
#include <string>

// `text` with the ASCII letters upper-cased; other bytes unchanged.
std::string upper_text(const std::string& text);
// Blank, tab, line feed, vertical tab, form feed or carriage return.
bool is_space(char c);
// The characters a directory in a PATH command may hold: the letters, the
// digits and ".:\/$&#@!%'`()-{}_".
bool is_path_char(char c);
// "%c:\%s": `name` in the root of `drive`.
std::string root_path(char drive, const char* name);
// vsnprintf into a string of whatever length the text needs.
std::string format_text(const char* format, va_list args);
