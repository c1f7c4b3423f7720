// Keys typed in ahead of the user: "{Enter}", "{Esc}", "{F1}", "{Ctrl-F4}",
// plain characters, and the console that hands them out one at a time.
#pragma once

#include "platform/pc/console.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace pc {

struct TypedKey {
    enum class Kind : uint8_t { Key, Break, ChangeMedium };
    Kind kind = Kind::Key;
    uint16_t code = 0; // BIOS code for Kind::Key
    // Typed ahead: into the keyboard buffer without waiting for the program
    // to ask, once the keys before it are taken and the screen shows `when`
    // (at once when it is empty), as a user types during a copy.
    bool ahead = false;
    std::string when;
};

// Parses the text of --type: plain characters stand for themselves, "{Name}"
// for a special key ("{{}" is an open brace). "{Ahead}" or "{Ahead:TEXT}"
// makes the key after it a key typed ahead. Returns an error text, or "".
std::string parse_typed_keys(const std::string& text, std::vector<TypedKey>& out);

// The BIOS code of a key name ("Enter", "F10", "Ctrl-Left", "Ctrl-A", ...), or 0.
uint16_t key_code_by_name(const std::string& name);

// Gives the typed keys to the machine one at a time, each when the program
// waits for a key, then passes the waiting on to `inner` (a terminal, or a
// headless console that ends the run). A key typed ahead goes into the
// keyboard buffer at the first DOS call that finds it due.
class TypeAhead : public Console {
  public:
    TypeAhead(Console* inner, std::vector<TypedKey> keys)
        : inner_(inner), keys_(keys.begin(), keys.end()) {}
    void wait_key(Machine& machine) override;
    void poll(Machine& machine) override;
    void bell() override { inner_->bell(); }
    void suspend() override { inner_->suspend(); }
    void resume() override { inner_->resume(); }
    size_t remaining() const { return keys_.size(); }

  private:
    // Hands the front key to the machine; returns whether it was a key or a
    // break (a medium change is not).
    bool deliver_front(Machine& machine);
    bool ahead_due(const Machine& machine) const;

    Console* inner_;
    std::deque<TypedKey> keys_;
};

} // namespace pc
