// Turns the bytes a terminal sends for key presses into PC BIOS key codes.
//
// The decoder works on raw bytes and a clock passed in, so the sequences of
// each terminal type can be checked without a terminal. It knows the CSI and
// SS3 forms of xterm, tmux and screen (with xterm's modifier parameter), the
// linux console's "ESC [ [ A" function keys and rxvt's modified keys.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

using Millis = std::chrono::milliseconds;

// What a key press asks of the machine.
enum class KeyAction : uint8_t {
    Key,          // type `code` into the BIOS keyboard queue
    Break,        // Ctrl-C: the Break key
    ChangeMedium, // Ctrl-F4: the next medium into a removable drive
};

struct KeyEvent {
    KeyAction action = KeyAction::Key;
    uint16_t code = 0; // scan code in the high byte, character in the low byte

    bool operator==(const KeyEvent&) const = default;
};

// How long a lone Esc waits for the rest of a sequence.
inline constexpr Millis escape_timeout{100};

class KeyDecoder {
  public:
    // `utf8`: bytes above 7Fh are UTF-8; otherwise each is a Latin-1 character.
    explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

    // Bytes read from the terminal at time `now`; the keys they complete are
    // appended to `out`.
    void feed(std::string_view bytes, Millis now, std::vector<KeyEvent>& out);
    // Time has passed: an Esc left alone for `escape_timeout` becomes the Esc
    // key, and an unfinished sequence is dropped.
    void tick(Millis now, std::vector<KeyEvent>& out);
    // When tick() has something to do, if ever.
    std::optional<Millis> deadline() const;

  private:
    // Decodes from the front of pending_; returns false when the front is an
    // unfinished sequence that needs more bytes.
    bool step(std::vector<KeyEvent>& out);

    bool utf8_;
    std::string pending_;
    Millis pending_since_{0};
};

// The BIOS code of a printable ASCII character on the US layout (its scan code
// and the character), or of a control character typed with Ctrl; nullopt for
// codes outside 00h-7Fh.
std::optional<uint16_t> ascii_key(uint8_t ch);

} // namespace host
