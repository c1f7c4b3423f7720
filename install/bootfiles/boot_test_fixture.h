// The set-up of the boot-file tests: the script fixture's machine with a
// COMSPEC on C:, the output on C:, the viewport the main flow leaves after
// its banner, and a console that keeps the screen of every wait for a key.
#pragma once

#include "install/bootfiles/autoexec.h"
#include "install/bootfiles/config.h"
#include "install/screen/screen.h"
#include "install/script/script_test_fixture.h"
#include "tests/support/answering_console.h"
#include "tests/support/golden.h"

#include <string>
#include <vector>

using BootAnswers = testing_support::AnsweringConsole;

class BootFixture : public ScriptFixture {
  protected:
    BootFixture() {
        machine->set_env("COMSPEC", "C:\\COMMAND.COM");
        c.write("COMMAND.COM", "");
        project.out_drive = 'C';
        set_viewport(1, 1, 23, 78);
    }

    // Reads one @SETAUTOEXEC or @SETCONFIG block as the compile pass does:
    // the keyword first, then the block's reader.
    void block(const std::string& text) {
        open(text);
        int16_t token = get_token(reader);
        if (token == TK_SETAUTOEXEC)
            get_autoexec(in);
        else if (token == TK_SETCONFIG)
            get_config(in);
        else
            ADD_FAILURE() << "no boot-file block at " << reader.token_text;
        close_script();
    }

    enum class End { Returned, Exited, Stopped };
    struct Outcome {
        End end;
        std::string screen; // the screen of the last wait, or of the stop
    };

    // Runs `step` answering the waits with `keys`, one group per wait.
    template <typename F> Outcome run(F step, std::vector<std::string> keys) {
        answers.answer(std::move(keys));
        answers.screens.clear();
        try {
            step();
        } catch (const pc::ProgramExit&) {
            return {End::Exited, last_screen()};
        } catch (const pc::InputExhausted& e) {
            return {End::Stopped, e.screen_text};
        }
        return {End::Returned, last_screen()};
    }

    // The screen of the `i`-th wait of the last run.
    std::string screen_at(size_t i) const {
        return i < answers.screens.size() ? answers.screens[i] : "";
    }
    std::string last_screen() const {
        return answers.screens.empty() ? "" : answers.screens.back();
    }
    // Every screen of the last run, for a search for one message.
    std::string all_screens() const {
        std::string all;
        for (const auto& s : answers.screens)
            all += s;
        return all;
    }

    static void expect_golden(const std::string& name, const std::string& actual) {
        testing_support::expect_golden(BOOT_TESTDATA, name, actual);
    }

    BootAnswers& answers = test_pc.console<BootAnswers>();
};
