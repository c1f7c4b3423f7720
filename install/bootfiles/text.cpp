#include "install/bootfiles/text.h"

#include <cstdio>
#include <cstring>

std::string upper_text(const std::string& text) {
    std::string upper = text;
    for (char& c : upper)
        c = upper_char(c);
    return upper;
}

bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_path_char(char c) {
    static const char others[] = ".:\\/$&#@!%'`()-{}_";
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr(others, c) != nullptr);
}

std::string root_path(char drive, const char* name) {
    return std::string(1, drive) + ":\\" + name;
}

std::string format_text(const char* format, va_list args) {
    va_list copy;
    // Measuring uses up an argument list, so it runs on a copy and leaves `args` for the real
    // formatting.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    // One byte more than the text, for the NUL that vsnprintf writes; the resize below drops it.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}
