#include "platform/pc/dosname.h"

#include <cstring>

namespace pc {

namespace {

bool refused_char(unsigned char c) {
    return c < 0x20 || std::strchr("\"*+,:;<=>?[]|", c) != nullptr;
}

// Cuts `text` to `width` characters and drops the blanks at its end.
std::string field(const std::string& text, size_t width) {
    std::string kept = text.substr(0, width);
    while (!kept.empty() && kept.back() == ' ')
        kept.pop_back();
    return kept;
}

} // namespace

bool dos_name_part(const std::string& part, std::string& out) {
    for (unsigned char c : part)
        if (refused_char(c))
            return false;
    size_t dot = part.find('.');
    if (dot != std::string::npos && part.find('.', dot + 1) != std::string::npos)
        return false;
    std::string base = field(part.substr(0, dot), 8);
    std::string extension = dot == std::string::npos ? "" : field(part.substr(dot + 1), 3);
    if (base.empty())
        return false;
    out = extension.empty() ? base : base + "." + extension;
    return true;
}

} // namespace pc
