// The set-up of the engine tests: the script tests' machine (A: a 1.44 MB
// floppy, C: a fixed disk, both temporary folders) with a project to install,
// plan records made to order, and an operator who answers each wait for a
// key, changing disks as a user would.
#pragma once

#include "install/engine/diskid.h"
#include "install/script/script_test_fixture.h"
#include "tests/support/answering_console.h"

#include <functional>
#include <string>
#include <vector>

namespace engine_test {

// Sits at the keyboard: each wait for a key is shown to `on_wait`, which
// types the answer (and may swap media first). Without `on_wait`, or when it
// types nothing, the run stops with the screen as on a headless console.
using Operator = testing_support::AnsweringConsole;

inline bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

// How a run of installer code ended.
struct Outcome {
    bool returned = false;
    bool exited = false;     // the program ended (exit status 1)
    std::string stop_screen; // the screen of a wait that was not answered
};

class EngineFixture : public ScriptFixture {
  protected:
    EngineFixture() {
        machine->attach_console(&op);
        diskid_reset();
        project.name = plan_strdup("Demo", "test");
        project.version = plan_strdup("1.0", "test");
        project.in_drive = 'A';
        project.out_drive = 'C';
        project.subdir = plan_strdup("\\DEMO\\", "test");
    }
    // The operator goes before the machine does: hand the keyboard back.
    ~EngineFixture() override {
        if (machine)
            machine->attach_console(&typed);
    }

    // Runs installer code, catching the end of the program and a wait that
    // nobody answered.
    template <typename F> Outcome run(F step) {
        Outcome o;
        try {
            step();
            o.returned = true;
        } catch (const pc::ProgramExit&) {
            o.exited = true;
        } catch (const pc::InputExhausted& e) {
            o.stop_screen = e.screen_text;
        }
        return o;
    }

    // The distribution disk's identity file.
    static std::string disk_id(const std::string& name, const std::string& version,
                               const std::string& label) {
        return name + "\r\n" + version + "\r\n" + label + "\r\n";
    }

    DiskDef* new_disk(const char* label) {
        auto* d = plan_new<DiskDef>("test");
        d->label = plan_strdup(label, "test");
        return d;
    }
    FileDef* new_file(const char* name, FileKind kind = KIND_PLAIN,
                      const char* out_name = nullptr) {
        auto* f = plan_new<FileDef>("test");
        f->name = plan_strdup(name, "test");
        if (out_name)
            f->out_name = plan_strdup(out_name, "test");
        set_file_kind(*f, kind);
        return f;
    }

    // What the screen shows now, with the progress lines.
    std::string screen() const { return machine->dump_screen(); }

    Operator op;
};

} // namespace engine_test
