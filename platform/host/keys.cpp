#include "platform/host/keys.h"

#include "platform/pc/cp437.h" // unicode_to_cp437 for typed characters above 7Fh

#include <array>

namespace host {

namespace {

constexpr char esc = '\x1b';

// The keys that arrive as escape sequences, and what the PC's enhanced
// keyboard gives for each alone and with Shift, Ctrl or Alt. Shift leaves the
// cursor keys as they are.
enum class Named : uint8_t {
    None,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PgUp,
    PgDn,
    Insert,
    Delete,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    BackTab,
};

struct NamedCodes {
    uint16_t plain, shift, ctrl, alt;
};

constexpr std::array<NamedCodes, 24> named_codes = {{
    {0, 0, 0, 0},                     // None
    {0x4800, 0x4800, 0x8D00, 0x9800}, // Up
    {0x5000, 0x5000, 0x9100, 0xA000}, // Down
    {0x4B00, 0x4B00, 0x7300, 0x9B00}, // Left
    {0x4D00, 0x4D00, 0x7400, 0x9D00}, // Right
    {0x4700, 0x4700, 0x7700, 0x9700}, // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00}, // End
    {0x4900, 0x4900, 0x8400, 0x9900}, // PgUp
    {0x5100, 0x5100, 0x7600, 0xA100}, // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200}, // Insert
    {0x5300, 0x5300, 0x9300, 0xA300}, // Delete
    {0x3B00, 0x5400, 0x5E00, 0x6800}, // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900}, // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00}, // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00}, // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00}, // F5
    {0x4000, 0x5900, 0x6300, 0x6D00}, // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00}, // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00}, // F8
    {0x4300, 0x5C00, 0x6600, 0x7000}, // F9
    {0x4400, 0x5D00, 0x6700, 0x7100}, // F10
    {0x8500, 0x8700, 0x8900, 0x8B00}, // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00}, // F12
    {0x0F00, 0x0F00, 0x0F00, 0x0F00}, // BackTab (Shift-Tab)
}};

// Ctrl-F4 is the launcher's own key for changing media, never the program's.
constexpr uint16_t ctrl_f4 = 0x6100;
// Ctrl-F5 does the same, for desktops that keep Ctrl-F4 for themselves.
constexpr uint16_t ctrl_f5 = 0x6200;

// xterm's modifier parameter is 1 + a bit set: 1 Shift, 2 Alt, 4 Ctrl
// (8 Meta counts as Alt).
enum Modifier : uint8_t { Shift = 1, Alt = 2, Ctrl = 4 };

// The final letter of "ESC [ ... x" or "ESC O x" for the keys that use one.
Named named_by_letter(char final) {
    switch (final) {
    case 'A':
        return Named::Up;
    case 'B':
        return Named::Down;
    case 'C':
        return Named::Right;
    case 'D':
        return Named::Left;
    case 'H':
        return Named::Home;
    case 'F':
        return Named::End;
    case 'P':
        return Named::F1;
    case 'Q':
        return Named::F2;
    case 'R':
        return Named::F3;
    case 'S':
        return Named::F4;
    case 'Z':
        return Named::BackTab;
    default:
        return Named::None;
    }
}

// The number of "ESC [ n ~" (and rxvt's "ESC [ n ^", "ESC [ n $").
Named named_by_number(int number) {
    switch (number) {
    case 1:
    case 7: // rxvt
        return Named::Home;
    case 2:
        return Named::Insert;
    case 3:
        return Named::Delete;
    case 4:
    case 8: // rxvt
        return Named::End;
    case 5:
        return Named::PgUp;
    case 6:
        return Named::PgDn;
    case 11:
        return Named::F1;
    case 12:
        return Named::F2;
    case 13:
        return Named::F3;
    case 14:
        return Named::F4;
    case 15:
        return Named::F5;
    case 17:
        return Named::F6;
    case 18:
        return Named::F7;
    case 19:
        return Named::F8;
    case 20:
        return Named::F9;
    case 21:
        return Named::F10;
    case 23:
        return Named::F11;
    case 24:
        return Named::F12;
    default:
        return Named::None;
    }
}

uint16_t named_code(Named key, int modifiers) {
    const NamedCodes& codes = named_codes[static_cast<size_t>(key)];
    if (modifiers & Ctrl)
        return codes.ctrl;
    if (modifiers & Alt)
        return codes.alt;
    if (modifiers & Shift)
        return codes.shift;
    return codes.plain;
}

// The numeric keypad in application mode ("ESC O p" .. "ESC O y" and the
// operators) types what it types with NumLock on, with the keypad's scan codes.
std::optional<uint16_t> keypad_code(char final) {
    switch (final) {
    case 'p':
        return 0x5230; // 0
    case 'q':
        return 0x4F31;
    case 'r':
        return 0x5032;
    case 's':
        return 0x5133;
    case 't':
        return 0x4B34;
    case 'u':
        return 0x4C35;
    case 'v':
        return 0x4D36;
    case 'w':
        return 0x4737;
    case 'x':
        return 0x4838;
    case 'y':
        return 0x4939; // 9
    case 'n':
        return 0x532E; // .
    case 'M':
        return 0x1C0D; // Enter
    case 'j':
        return 0x372A; // *
    case 'k':
        return 0x4E2B; // +
    case 'm':
        return 0x4A2D; // -
    case 'o':
        return 0x352F; // /
    default:
        return std::nullopt;
    }
}

// US layout scan codes of the printable ASCII characters, 20h to 7Eh.
constexpr std::array<uint8_t, 95> printable_scans = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, // space ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35, // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, // 0 - 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, // @ A - G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, // H - O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, // P - W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C, // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, // ` a - g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, // h - o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, // p - w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,       // x y z { | } ~
};

uint8_t scan_of(uint8_t printable) {
    return printable_scans[printable - 0x20];
}

// Alt with a letter or a digit of the main keyboard: the scan code alone
// (the digits have their own codes, 78h for 1 to 81h for 0).
std::optional<uint16_t> alt_code(uint8_t ch) {
    if (ch >= '1' && ch <= '9')
        return static_cast<uint16_t>((0x78 + ch - '1') << 8);
    if (ch == '0')
        return 0x8100;
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))
        return static_cast<uint16_t>(scan_of(ch) << 8);
    return std::nullopt;
}

void emit(std::vector<KeyEvent>& out, uint16_t code) {
    if (code == ctrl_f4 || code == ctrl_f5)
        out.push_back({KeyAction::ChangeMedium, 0});
    else if (code != 0)
        out.push_back({KeyAction::Key, code});
}

// A typed character that is not ASCII: its code page 437 code, scan code 0
// (as the PC gives for characters typed on the numeric keypad with Alt).
void emit_character(std::vector<KeyEvent>& out, char32_t code_point) {
    if (auto code = pc::unicode_to_cp437(code_point))
        emit(out, *code);
}

bool is_csi_parameter(uint8_t b) {
    return b >= 0x30 && b <= 0x3F;
}
bool is_csi_intermediate(uint8_t b) {
    return b >= 0x20 && b <= 0x2F;
}
bool is_final(uint8_t b) {
    return b >= 0x40 && b <= 0x7E;
}

// The numbers of a parameter string "1;5", missing ones as 0.
std::vector<int> parse_parameters(std::string_view text) {
    std::vector<int> numbers{0};
    for (char c : text) {
        if (c == ';')
            numbers.push_back(0);
        else if (c >= '0' && c <= '9' && numbers.back() < 10000)
            numbers.back() = numbers.back() * 10 + (c - '0');
        else
            return {}; // private markers such as "?" or "<": not a key
    }
    return numbers;
}

// The modifier bits of xterm's second parameter (absent: none).
int modifiers_of(const std::vector<int>& numbers) {
    if (numbers.size() < 2 || numbers[1] < 2)
        return 0;
    int bits = numbers[1] - 1;
    return (bits & (Shift | Alt | Ctrl)) | ((bits & 8) ? Alt : 0);
}

// The key of a complete "ESC [ parameters intermediates final"; 0 when unknown.
uint16_t decode_csi(std::string_view parameters, std::string_view intermediates, char final) {
    if (!intermediates.empty())
        return 0;
    std::vector<int> numbers = parse_parameters(parameters);
    if (numbers.empty() || numbers.size() > 2)
        return 0;
    int modifiers = modifiers_of(numbers);
    switch (final) {
    case '~':
        return named_code(named_by_number(numbers[0]), modifiers);
    case '^': // rxvt: Ctrl
    case '@': // rxvt: Ctrl and Shift
        return numbers.size() == 1 ? named_code(named_by_number(numbers[0]), Ctrl) : 0;
    case '$': // rxvt: Shift
        return numbers.size() == 1 ? named_code(named_by_number(numbers[0]), Shift) : 0;
    case 'a': // rxvt: Shift with the arrows
    case 'b':
    case 'c':
    case 'd':
        return parameters.empty() ? named_code(named_by_letter(final - 'a' + 'A'), Shift) : 0;
    default:
        break;
    }
    // "ESC [ A" and "ESC [ 1 ; 5 A": the first parameter, when given, is 1.
    if (numbers[0] > 1)
        return 0;
    return named_code(named_by_letter(final), modifiers);
}

// The key of a complete "ESC O parameters final"; 0 when unknown.
uint16_t decode_ss3(std::string_view parameters, char final) {
    int modifiers = 0;
    if (!parameters.empty()) {
        // Some terminals put the modifier right after "ESC O": "ESC O 5 P".
        std::vector<int> numbers = parse_parameters(parameters);
        if (numbers.size() != 1)
            return 0;
        modifiers = modifiers_of({1, numbers[0]});
    }
    if (final >= 'a' && final <= 'd' && parameters.empty()) // rxvt: Ctrl with the arrows
        return named_code(named_by_letter(final - 'a' + 'A'), Ctrl);
    if (modifiers == 0)
        if (auto code = keypad_code(final))
            return *code;
    return named_code(named_by_letter(final), modifiers);
}

// The length of the UTF-8 sequence that `lead` starts, 0 when it starts none.
size_t utf8_length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

} // namespace

std::optional<uint16_t> ascii_key(uint8_t ch) {
    switch (ch) {
    case 0x00:
        return 0x0300; // Ctrl-@ (Ctrl-2)
    case 0x08:
    case 0x7F: // what most terminals send for Backspace
        return 0x0E08;
    case 0x09:
        return 0x0F09;
    case 0x0A: // some terminals send a line feed for Enter
    case 0x0D:
        return 0x1C0D;
    case 0x1B:
        return 0x011B;
    case 0x1C:
        return 0x2B1C; // Ctrl-backslash
    case 0x1D:
        return 0x1B1D; // Ctrl-]
    case 0x1E:
        return 0x071E; // Ctrl-^
    case 0x1F:
        return 0x0C1F; // Ctrl-_
    default:
        break;
    }
    if (ch >= 0x01 && ch <= 0x1A) // Ctrl with a letter: the letter's scan code
        return static_cast<uint16_t>(scan_of('a' + ch - 1) << 8 | ch);
    if (ch >= 0x20 && ch <= 0x7E)
        return static_cast<uint16_t>(scan_of(ch) << 8 | ch);
    return std::nullopt;
}

void KeyDecoder::feed(std::string_view bytes, Millis now, std::vector<KeyEvent>& out) {
    tick(now, out);
    if (pending_.empty())
        pending_since_ = now;
    pending_.append(bytes);
    while (!pending_.empty() && step(out)) {
    }
    // What is left is an unfinished sequence; its time starts with its bytes.
    if (!pending_.empty() && pending_.size() <= bytes.size())
        pending_since_ = now;
}

void KeyDecoder::tick(Millis now, std::vector<KeyEvent>& out) {
    if (pending_.empty() || now - pending_since_ < escape_timeout)
        return;
    if (pending_ == "\x1b")
        emit(out, 0x011B);
    else if (pending_ == "\x1bO")
        emit(out, 0x1800); // Alt-O, typed slowly enough to be no sequence
    pending_.clear();
}

std::optional<Millis> KeyDecoder::deadline() const {
    if (pending_.empty())
        return std::nullopt;
    return pending_since_ + escape_timeout;
}

bool KeyDecoder::step(std::vector<KeyEvent>& out) {
    const auto byte = [this](size_t i) { return static_cast<uint8_t>(pending_[i]); };
    const uint8_t first = byte(0);

    if (first == 0x03) {
        out.push_back({KeyAction::Break, 0});
        pending_.erase(0, 1);
        return true;
    }
    if (first >= 0x80) {
        if (!utf8_) {
            emit_character(out, first); // Latin-1
            pending_.erase(0, 1);
            return true;
        }
        size_t length = utf8_length(first);
        if (length == 0) {
            pending_.erase(0, 1); // a stray continuation or an invalid lead
            return true;
        }
        char32_t code_point = first & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            if (i >= pending_.size())
                return false;
            if ((byte(i) & 0xC0) != 0x80) {
                pending_.erase(0, i); // broken: drop it, decode what broke it
                return true;
            }
            code_point = code_point << 6 | (byte(i) & 0x3F);
        }
        pending_.erase(0, length);
        emit_character(out, code_point);
        return true;
    }
    if (first != esc) {
        emit(out, ascii_key(first).value_or(0));
        pending_.erase(0, 1);
        return true;
    }

    if (pending_.size() < 2)
        return false;
    const uint8_t second = byte(1);

    if (second == '[' && pending_.size() >= 3 && byte(2) == '[') {
        // The linux console's F1-F5: "ESC [ [ A" to "ESC [ [ E".
        if (pending_.size() < 4)
            return false;
        const uint8_t final = byte(3);
        if (final >= 'A' && final <= 'E')
            emit(out, named_code(static_cast<Named>(static_cast<int>(Named::F1) + final - 'A'), 0));
        pending_.erase(0, is_final(final) ? 4 : 3);
        return true;
    }

    if (second == '[' || second == 'O') {
        // Parameters, intermediates (CSI only), then the final byte. rxvt
        // ends some sequences with "$", which the standard counts as an
        // intermediate; no key sequence continues after one, so it ends here.
        size_t i = 2;
        while (i < pending_.size() && is_csi_parameter(byte(i)))
            ++i;
        const size_t parameters_end = i;
        if (second == '[')
            while (i < pending_.size() && is_csi_intermediate(byte(i)) && byte(i) != '$')
                ++i;
        if (i >= pending_.size())
            return false;
        const uint8_t final = byte(i);
        if (!is_final(final) && final != '$') {
            // Not a sequence after all: drop what was read of it, and decode
            // the byte that broke it on its own.
            pending_.erase(0, i);
            return true;
        }
        std::string_view all(pending_);
        std::string_view parameters = all.substr(2, parameters_end - 2);
        std::string_view intermediates = all.substr(parameters_end, i - parameters_end);
        emit(out, second == '[' ? decode_csi(parameters, intermediates, static_cast<char>(final))
                                : decode_ss3(parameters, static_cast<char>(final)));
        pending_.erase(0, i + 1);
        return true;
    }

    if (second == '\t') { // Shift-Tab on the linux console
        emit(out, named_code(Named::BackTab, 0));
        pending_.erase(0, 2);
        return true;
    }
    if (auto code = alt_code(second)) {
        emit(out, *code);
        pending_.erase(0, 2);
        return true;
    }
    // Esc followed by something that starts no sequence: both are keys.
    emit(out, 0x011B);
    pending_.erase(0, 1);
    return true;
}

} // namespace host
