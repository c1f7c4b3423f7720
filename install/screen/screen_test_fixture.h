// A machine for the screen tests: a profile, typed keys, a new screen record
// (screen, error and editor state) bound, and helpers to read the screen back.
#pragma once

#include "install/screen/editor.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"
#include "install/screen/ui.h"
#include "platform/pc/keys.h"
#include "platform/pc/machine.h"
#include "tests/support/golden.h"
#include "tests/support/test_pc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace screen_test {

inline pc::MachineProfile profile(const std::string& preset,
                                  const std::vector<std::string>& options = {}) {
    pc::MachineProfile p = *pc::preset_profile(preset);
    for (const auto& o : options)
        EXPECT_EQ(pc::apply_profile_option(p, o), "") << o;
    return p;
}

// A console that runs a test's action each time the program waits for a key
// that was not typed in; without an action the run ends as on a headless
// console. The screen at each wait is kept, since the exit paths clear it.
class HookConsole : public pc::HeadlessConsole {
  public:
    void wait_key(pc::Machine& machine) override {
        screens.push_back(machine.dump_screen());
        if (!on_wait)
            pc::HeadlessConsole::wait_key(machine);
        on_wait(machine);
    }
    std::function<void(pc::Machine&)> on_wait;
    std::vector<std::string> screens;
};

class ScreenTest : public ::testing::Test {
  protected:
    // A machine of the preset, bound, with a new screen record bound.
    void boot(const std::string& preset = "386-vga", const std::vector<std::string>& options = {}) {
        machine_ = &test_pc_.profile(profile(preset, options)).start();
    }

    // boot and screen_init.
    void start(const std::string& preset = "386-vga",
               const std::vector<std::string>& options = {}) {
        boot(preset, options);
        screen_init();
    }

    pc::Machine& machine() { return *machine_; }

    // Queues keys in the notation of --type ("abc{Enter}{F1}").
    void type(const std::string& keys) {
        std::vector<pc::TypedKey> parsed;
        ASSERT_EQ(pc::parse_typed_keys(keys, parsed), "");
        for (const auto& k : parsed) {
            if (k.kind == pc::TypedKey::Kind::Break)
                machine_->request_break();
            else
                machine_->type_key(k.code);
        }
    }

    // Runs `action` to its end through dos_exit and returns the status, or
    // -1 when it returned.
    static int exit_status(const std::function<void()>& action) {
        try {
            action();
        } catch (const pc::ProgramExit& e) {
            return e.status;
        }
        return -1;
    }

    // The text of one row, without trailing blanks.
    std::string row(int r) const {
        std::istringstream in(machine_->dump_screen());
        std::string line;
        for (int i = 0; i <= r; ++i)
            std::getline(in, line);
        return line;
    }

    // The attributes of one row, two hex digits a cell.
    std::string attrs(int r) const {
        std::istringstream in(machine_->dump_screen(true));
        std::string line;
        for (int i = 0; i <= r * 2 + 1; ++i)
            std::getline(in, line);
        return line;
    }

    // `count` cells of a row as their code-page bytes.
    std::string cells(int r, int c, int count) const {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += static_cast<char>(char_at(r, c + i));
        return out;
    }

    uint8_t char_at(int r, int c) const { return machine_->text_page()[(r * 80 + c) * 2]; }
    uint8_t attr_at(int r, int c) const { return machine_->text_page()[(r * 80 + c) * 2 + 1]; }

    std::vector<uint8_t> page() const {
        return std::vector<uint8_t>(machine_->text_page(), machine_->text_page() + 4000);
    }

    // Fills the screen with a pattern, so that saves and shadows show.
    void fill_background() {
        for (int r = 0; r < 25; ++r)
            machine_->put_cells(r, 0, std::string(80, static_cast<char>('a' + r % 26)), 0x1E);
    }

    // Rows first..last of a dump with attributes, two lines a row.
    static std::string dump_rows(const std::string& dump, int first, int last) {
        std::istringstream in(dump);
        std::string line, out;
        for (int i = 0; i < 50 && std::getline(in, line); ++i)
            if (i / 2 >= first && i / 2 <= last)
                out += line + "\n";
        return out;
    }

    // Rows first..last of the screen with attributes.
    std::string rows_with_attrs(int first, int last) const {
        return dump_rows(machine_->dump_screen(true), first, last);
    }

    static void expect_golden(const std::string& name, const std::string& actual) {
        testing_support::expect_golden(SCREEN_TESTDATA, name, actual);
    }

    testing_support::TestPc test_pc_;
    HookConsole& console_ = test_pc_.installer_screen().console<HookConsole>();
    Ui& ui_ = test_pc_.ui();
    pc::Machine* machine_ = nullptr; // the one of the last boot
};

} // namespace screen_test
