/*
 * Turns typed text into keys and feeds them to the machine. parse_typed_keys makes a list of
 * TypedKey, with key_code_by_name looking up names in braces; TypeAhead keeps that list as a queue
 * and hands over its front. wait_key gives the next key when the program waits, while poll gives
 * only the keys marked as typed ahead that are due. Both pass the call on to the inner console
 * once the queue has nothing for them.
 */
#include "platform/pc/keys.h"

#include "platform/pc/machine.h"

#include <cctype>

namespace pc {

namespace {

struct NamedKey {
    const char* name;
    uint16_t code;
};

// BIOS codes: scan code in the high byte, character in the low byte.
constexpr NamedKey named_keys[] = {
    {"Enter", 0x1C0D},     {"Esc", 0x011B},        {"Tab", 0x0F09},       {"Backspace", 0x0E08},
    {"BS", 0x0E08},        {"Space", 0x3920},      {"Up", 0x4800},        {"Down", 0x5000},
    {"Left", 0x4B00},      {"Right", 0x4D00},      {"Home", 0x4700},      {"End", 0x4F00},
    {"PgUp", 0x4900},      {"PgDn", 0x5100},       {"Ins", 0x5200},       {"Insert", 0x5200},
    {"Del", 0x5300},       {"Delete", 0x5300},     {"F1", 0x3B00},        {"F2", 0x3C00},
    {"F3", 0x3D00},        {"F4", 0x3E00},         {"F5", 0x3F00},        {"F6", 0x4000},
    {"F7", 0x4100},        {"F8", 0x4200},         {"F9", 0x4300},        {"F10", 0x4400},
    {"Ctrl-Left", 0x7300}, {"Ctrl-Right", 0x7400}, {"Ctrl-Home", 0x7700}, {"Ctrl-End", 0x7500},
    {"Ctrl-PgUp", 0x8400}, {"Ctrl-PgDn", 0x7600},
};

// Scan codes of the letter keys A to Z.
constexpr uint8_t letter_scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

bool equal_nocase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

} // namespace

// 0 can mean "unknown" because no entry of the table is 0 and a Ctrl letter has at least 1 in its
// low byte.
uint16_t key_code_by_name(const std::string& name) {
    for (const NamedKey& k : named_keys)
        if (equal_nocase(name, k.name))
            return k.code;
    if (name.size() == 6 && equal_nocase(name.substr(0, 5), "Ctrl-") &&
        std::isalpha(static_cast<unsigned char>(name[5]))) {
        int letter = std::toupper(static_cast<unsigned char>(name[5])) - 'A';
        // Ctrl-C has letter 2 and scan code 0x2E, which gives 0x2E03.
        return static_cast<uint16_t>(letter_scan[letter] << 8 | (letter + 1));
    }
    return 0;
}

// On an error, `out` keeps the keys parsed before it.
std::string parse_typed_keys(const std::string& text, std::vector<TypedKey>& out) {
    bool ahead = false;
    std::string when;
    const auto push = [&](TypedKey key) {
        // An {Ahead} applies to one key, so the mark and its text are cleared as that key takes
        // them.
        key.ahead = ahead;
        key.when = when;
        ahead = false;
        when.clear();
        out.push_back(key);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != '{') {
            // An ordinary key; the machine knows the scan codes of its layout.
            TypedKey key;
            if (c >= 'a' && c <= 'z')
                key.code = static_cast<uint16_t>(letter_scan[c - 'a'] << 8 | c);
            else if (c >= 'A' && c <= 'Z')
                key.code = static_cast<uint16_t>(letter_scan[c - 'A'] << 8 | c);
            else if (c == ' ')
                key.code = 0x3920;
            else
                key.code = c;
            push(key);
            continue;
        }
        // The search starts two places on so that in "{{}" the second brace is the name. A lone
        // "{" at the end, and "{}" there, count as unterminated.
        size_t end = text.find('}', i + 2);
        if (end == std::string::npos)
            return "unterminated key name at \"" + text.substr(i) + "\"";
        std::string name = text.substr(i + 1, end - i - 1);
        i = end;
        if (equal_nocase(name.substr(0, 5), "Ahead") && (name.size() == 5 || name[5] == ':')) {
            if (ahead)
                return "{Ahead} needs a key after it, not another {Ahead}";
            ahead = true;
            // {Ahead:Disk 2} waits for "Disk 2" on the screen; {Ahead} and {Ahead:} leave the text
            // empty, which is due at once.
            when = name.size() > 6 ? name.substr(6) : "";
            continue;
        }
        TypedKey key;
        if (name == "{") {
            key.code = '{';
        } else if (equal_nocase(name, "Break") || equal_nocase(name, "Ctrl-C")) {
            // Tested before the name lookup, which would turn Ctrl-C into the plain key 0x2E03.
            key.kind = TypedKey::Kind::Break;
        } else if (equal_nocase(name, "Ctrl-F4") || equal_nocase(name, "Ctrl-F5")) {
            key.kind = TypedKey::Kind::ChangeMedium;
        } else if (!(key.code = key_code_by_name(name))) {
            return "unknown key name {" + name + "}";
        }
        push(key);
    }
    if (ahead)
        return "{Ahead} needs a key after it";
    return "";
}

// The queue must not be empty. The key is copied because pop_front destroys the original.
bool TypeAhead::deliver_front(Machine& machine) {
    TypedKey key = keys_.front();
    keys_.pop_front();
    switch (key.kind) {
    case TypedKey::Kind::Key:
        machine.type_key(key.code);
        return true;
    case TypedKey::Kind::Break:
        machine.request_break();
        return true;
    case TypedKey::Kind::ChangeMedium:
        machine.change_medium();
        return false;
    }
    return false;
}

bool TypeAhead::ahead_due(const Machine& machine) const {
    const TypedKey& key = keys_.front();
    return key.when.empty() || machine.dump_screen().find(key.when) != std::string::npos;
}

// A medium change does not satisfy the waiting program, so the loop goes on to the next key after
// one.
void TypeAhead::wait_key(Machine& machine) {
    // A key typed ahead that is not due yet has not been typed: the waiting
    // goes on to the inner console.
    while (!keys_.empty() && (!keys_.front().ahead || ahead_due(machine)))
        if (deliver_front(machine))
            return;
    inner_->wait_key(machine);
}

// Stops at the first key that is not ahead or not yet due, so keys keep their order and a later
// one cannot overtake.
void TypeAhead::poll(Machine& machine) {
    while (!keys_.empty() && keys_.front().ahead && ahead_due(machine))
        deliver_front(machine);
    inner_->poll(machine);
}

} // namespace pc
