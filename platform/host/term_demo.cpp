// A test card for the terminal screen, to be looked at by a person and driven
// by the end-to-end tests: every character of code page 437 in every colour,
// a framed box, and the BIOS code of each key typed.
//
//   term_demo            keys are shown until Esc is pressed twice in a row
//   term_demo --once     the first key ends it with exit status 1
//   term_demo --crash=segv|overflow|abort|throw|exit
//                        the first key ends it that way, to see the terminal
//                        come back from each
#include "platform/host/terminal.h"
#include "platform/host/text_terminal.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

using host::screen_columns;

struct Card {
    std::array<uint8_t, host::screen_bytes> cells{};

    void put(int row, int col, uint8_t ch, uint8_t attribute) {
        size_t at = static_cast<size_t>(row * screen_columns + col) * 2;
        cells[at] = ch;
        cells[at + 1] = attribute;
    }
    void text(int row, int col, const std::string& s, uint8_t attribute) {
        for (char c : s)
            put(row, col++, static_cast<uint8_t>(c), attribute);
    }
};

// Rows 2-17: the 256 characters, each row in one of the 16 background
// colours with the foreground colours cycling across it.
void draw_card(Card& card) {
    for (int row = 0; row < host::screen_rows; ++row)
        for (int col = 0; col < screen_columns; ++col)
            card.put(row, col, ' ', 0x07);
    card.text(0, 0, "Ombrel installation", 0x1F);
    for (int code = 0; code < 256; ++code) {
        int row = 2 + code / 16, col = 2 + (code % 16) * 2;
        uint8_t attribute = static_cast<uint8_t>((code / 16) << 4 | (code % 16));
        card.put(row, col, static_cast<uint8_t>(code), attribute);
    }
    // A double frame with a single-line divider, as the installer's windows.
    const int top = 2, left = 40, bottom = 10, right = 76;
    for (int col = left + 1; col < right; ++col) {
        card.put(top, col, 0xCD, 0x1E);
        card.put(bottom, col, 0xCD, 0x1E);
        card.put(top + 2, col, 0xC4, 0x1E);
    }
    for (int row = top + 1; row < bottom; ++row) {
        card.put(row, left, 0xBA, 0x1E);
        card.put(row, right, 0xBA, 0x1E);
        for (int col = left + 1; col < right; ++col)
            if (row != top + 2)
                card.put(row, col, ' ', 0x1E);
    }
    card.put(top, left, 0xC9, 0x1E);
    card.put(top, right, 0xBB, 0x1E);
    card.put(bottom, left, 0xC8, 0x1E);
    card.put(bottom, right, 0xBC, 0x1E);
    card.put(top + 2, left, 0xC7, 0x1E);
    card.put(top + 2, right, 0xB6, 0x1E);
    card.text(top + 1, left + 2, "Keys typed (Esc twice ends)", 0x1F);
    for (int col = left + 1; col < right; ++col)
        card.put(bottom + 1, col + 1, 0xDF, 0x08); // the window's shadow
}

[[noreturn]] void crash(const std::string& how) {
    if (how == "segv") {
        // A fault from the processor: an address no program owns. The address is
        // read from a volatile so that the compiler sees no constant pointer to check.
        volatile uintptr_t address = 16;
        volatile int* nowhere = reinterpret_cast<volatile int*>(address);
        *nowhere = 1;
    }
    if (how == "overflow") {
        // The address sanitizer reports it and ends the program without a
        // signal; without the sanitizer it goes unnoticed, and abort follows.
        char* block = new char[16];
        volatile size_t past_the_end = 16;
        volatile char byte = block[past_the_end];
        (void)byte;
        delete[] block;
        std::abort();
    }
    if (how == "abort")
        std::abort();
    if (how == "throw")
        throw std::logic_error("an exception nobody catches");
    std::exit(3); // "exit": no destructor runs
}

std::string hex4(uint16_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "%04Xh", code);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    bool once = false;
    std::string crash_how;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--once") == 0)
            once = true;
        else if (std::strncmp(argv[i], "--crash=", 8) == 0)
            crash_how = argv[i] + 8;
        else {
            std::cerr << "term_demo: unknown option " << argv[i] << "\n";
            return 2;
        }
    }

    try {
        host::TextTerminal terminal;
        Card card;
        draw_card(card);
        host::TextFrame frame{card.cells.data(), 5, 42, host::CursorStyle::Underline};
        int line = 0;
        bool last_was_esc = false;
        for (;;) {
            terminal.draw(frame);
            for (const host::KeyEvent& key : terminal.read_keys(std::nullopt)) {
                if (!crash_how.empty())
                    crash(crash_how);
                if (once)
                    return 1; // the terminal goes back in the destructor
                std::string shown;
                switch (key.action) {
                case host::KeyAction::Key:
                    shown = "key " + hex4(key.code);
                    break;
                case host::KeyAction::Break:
                    shown = "Ctrl-Break";
                    break;
                case host::KeyAction::ChangeMedium:
                    shown = "change medium";
                    terminal.show_note("the next medium would go in here");
                    break;
                }
                card.text(5 + line % 5, 42, shown + std::string(20 - shown.size(), ' '), 0x1F);
                frame.cursor_row = 5 + ++line % 5;
                frame.cursor = line % 2 ? host::CursorStyle::Block : host::CursorStyle::Underline;
                const bool esc = key.action == host::KeyAction::Key && key.code == 0x011B;
                if (esc && last_was_esc)
                    return 0;
                last_was_esc = esc;
            }
        }
    } catch (const std::runtime_error& error) {
        std::cerr << "term_demo: " << error.what() << "\n";
        return 2;
    }
}
