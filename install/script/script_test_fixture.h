// A PC model with drives of temporary folders, a started screen and the
// reader on a script of the test's own: the set-up of the script tests.
#pragma once

#include "install/dos.h"
#include "install/plan/plan.h"
#include "install/screen/editor.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"
#include "install/screen/ui.h"
#include "install/script/conditions.h"
#include "install/script/probes.h"
#include "install/script/reader.h"
#include "install/script/script.h"
#include "platform/pc/keys.h"
#include "platform/pc/machine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_pc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ScriptFixture : public ::testing::Test {
  protected:
    ScriptFixture() { start(pc::default_profile()); }
    ~ScriptFixture() override { close_script(); }

    // A new machine of `profile`: A: a 1.44 MB floppy, C: a fixed disk and
    // the current directory, every module of the installer at its start.
    void start(const pc::MachineProfile& profile) {
        close_script();
        machine = &test_pc.profile(profile).attach(typed).start("C:\\");
        dos_set_critical_handler(critical_handler);
        screen_init();
        // As at program start: the reset of a run keeps `removable`.
        project = Project{};
        reader = Reader{};
        reader.project = &project;
        facts = Facts{};
        probes_init(facts);
    }

    void close_script() {
        if (machine && reader.file >= 0)
            best_effort(dos_close(reader.file));
        reader.file = -1;
    }

    // Opens `text` as the script on C:, line 1.
    void open(const std::string& text) {
        close_script();
        c.write("INSTALL.DAT", text);
        int h = dos_open("C:\\INSTALL.DAT", DOS_READ, DOS_BINARY);
        ASSERT_GE(h, 0);
        reader_open(reader, h, 1);
    }

    // Keys the next waits are answered with ("{Down}{Enter}" and the like).
    void type(const std::string& keys) {
        std::vector<pc::TypedKey> parsed;
        ASSERT_EQ(pc::parse_typed_keys(keys, parsed), "");
        test_pc.console<pc::TypeAhead>(&headless, parsed);
    }

    // Runs `step` expecting it to stop on an error window; returns the screen
    // it waited on, or "" when it did not stop.
    template <typename F> std::string error_screen(F step) {
        try {
            step();
        } catch (const pc::InputExhausted& e) {
            // The error window is still up: start the next case on a fresh screen.
            ui.screen = ScreenState{};
            screen_init();
            return e.screen_text;
        }
        return {};
    }

    Project project{};
    Reader reader{};
    Facts facts{};
    Script in{reader, project, facts}; // what the script language reads and tests
    testing_support::TestPc test_pc;
    testing_support::TempDir& a = test_pc.floppy('A').folder('A');
    testing_support::TempDir& c = test_pc.fixed('C').installer_screen().folder('C');
    Ui& ui = test_pc.ui();
    pc::HeadlessConsole& headless = test_pc.console<pc::HeadlessConsole>();
    pc::TypeAhead& typed = test_pc.console<pc::TypeAhead>(&headless, std::vector<pc::TypedKey>{});
    pc::Machine* machine = nullptr; // the one of the last start
};
