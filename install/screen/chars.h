// The character classes of the installer: ASCII letters and digits only,
// whatever the code page shows above 7Fh. Codes come as int so that a
// reader's end of file (-1) and a key's byte both fit.
#pragma once

constexpr bool is_letter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// A lower-case letter in upper case; any other code as it is.
constexpr char upper_char(int c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}
