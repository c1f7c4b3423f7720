// What the PC model asks of whoever sits in front of it: a terminal, a
// headless run, or a test.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>

namespace pc {

class Machine;

class Console {
  public:
    virtual ~Console() = default;

    // The program waits for a key and none is queued. Deliver at least one
    // (Machine::type_key or Machine::request_break) before returning, or throw.
    virtual void wait_key(Machine& machine) = 0;

    // The program polls the keyboard or makes a DOS call: take what the user
    // has typed without blocking, and redraw when it is due.
    virtual void poll(Machine& machine) = 0;

    // A bell character went to the console.
    virtual void bell() = 0;

    // A program of the host is about to run with the terminal, and has ended.
    virtual void suspend() {}
    virtual void resume() {}
};

// Thrown by a console that has no more keys to give.
class InputExhausted : public std::runtime_error {
  public:
    explicit InputExhausted(const std::string& screen)
        : std::runtime_error("the installer waits for a key that was not typed in"),
          screen_text(screen) {}
    std::string screen_text;
};

// Runs on typed-in keys only: when they run out it prints the screen to `out`
// (when given) and throws InputExhausted. Tests and unattended runs use it.
class HeadlessConsole : public Console {
  public:
    explicit HeadlessConsole(std::ostream* out = nullptr) : out_(out) {}
    void wait_key(Machine& machine) override;
    void poll(Machine&) override {}
    void bell() override { ++bells; }

    int bells = 0;

  private:
    std::ostream* out_;
};

} // namespace pc
