// The set-up of the engine tests: the script tests' machine (A: a 1.44 MB
// floppy, C: a fixed disk, both temporary folders) with a project to install,
// plan records made to order, and an operator who answers each wait for a
// key, changing disks as a user would.
#pragma once

#include "install/engine/copy.h"
#include "install/engine/diskid.h"
#include "install/engine/library.h"
#include "install/engine/output_progress.h"
#include "install/script/script_test_fixture.h"
#include "tests/support/answering_console.h"

#include <cstdio>
#include <deque>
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

// One library member as the tests write it.
struct Member {
    std::string name;
    std::string data;
    int method = 1;
    uint32_t ftime = 0x1A2B3C4D;
    uint32_t size = 0; // installed size; 0 for the data's length
    uint16_t stored_crc = 0x1234;
    uint16_t crc = 0xABCD;
};

// One member header as the library builder writes it: every number with all
// its digits, the name padded with zero bytes to 20.
inline std::string header(const Member& m) {
    char numbers[40];
    std::snprintf(numbers, sizeof numbers, "%08X%08x%08X%04X%04x%02d", m.ftime,
                  static_cast<unsigned>(m.data.size()),
                  m.size ? m.size : static_cast<unsigned>(m.data.size()), m.stored_crc, m.crc,
                  m.method);
    std::string h = numbers + m.name;
    h.resize(lib_header_size, '\0');
    return h;
}

inline std::string library(const std::vector<Member>& members) {
    std::string text;
    for (const Member& m : members)
        text += header(m) + m.data;
    return text;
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
        project.name = plan_strdup("Demo", "test");
        project.version = plan_strdup("1.0", "test");
        project.in_drive = 'A';
        project.out_drive = 'C';
        project.subdir = plan_strdup("\\DEMO\\", "test");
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
        FileDef* f = plan_new_file(name, kind, "test");
        if (out_name)
            f->out_name = plan_strdup(out_name, "test");
        return f;
    }
    // A pending copy of `entry`, as the copy pipeline starts one.
    FileCopy& copy_of(FileDef& entry) {
        FileCopy& copy = copies.emplace_back();
        copy_start(copy, entry);
        return copy;
    }
    std::deque<FileCopy> copies;
    // The output in progress, which an end of the program undoes.
    OutputInProgress output_in_progress{};
    OutputBinding output_binding{output_in_progress};

    // What the screen shows now, with the progress lines.
    std::string screen() const { return machine->dump_screen(); }

    Operator& op = test_pc.console<Operator>();
};

} // namespace engine_test
