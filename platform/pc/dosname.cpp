#include "platform/pc/dosname.h"

#include <array>

namespace pc {

namespace {

// The characters DOS refuses in a name, as a table: every component of
// every path is checked, a character at a time.
constexpr auto refused_chars = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[static_cast<size_t>(c)] = true;
    for (char c : std::string_view("\"*+,:;<=>?[]|"))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool refused_char(unsigned char c) {
    return refused_chars[c];
}

// Cuts `text` to `width` characters and drops the blanks at its end.
std::string_view field(std::string_view text, size_t width) {
    text = text.substr(0, width);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

bool dos_name_part(std::string_view part, std::string& out) {
    size_t dot = std::string_view::npos;
    for (size_t i = 0; i < part.size(); ++i) {
        auto c = static_cast<unsigned char>(part[i]);
        if (refused_char(c))
            return false;
        if (c == '.') {
            if (dot != std::string_view::npos)
                return false;
            dot = i;
        }
    }
    std::string_view base = field(part.substr(0, dot), 8);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : field(part.substr(dot + 1), 3);
    if (base.empty())
        return false;
    out.assign(base);
    if (!extension.empty()) {
        out += '.';
        out.append(extension);
    }
    return true;
}

} // namespace pc
