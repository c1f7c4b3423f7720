// A PC model for a test, built in a few steps:
//
//     TestPc pc;
//     pc.floppy('A').fixed('C').installer_screen().start("C:\\");
//
// Each drive is a temporary folder, made at once so that a test can put
// files on it before the machine starts. The PC keeps its consoles, its
// screen record and its machine, and lets them go in the order they depend
// on one another: the bindings first, then the machine, then the consoles
// it called, then the folders. A test needs no clean-up of its own.
#pragma once

#include "install/screen/ui.h"
#include "platform/pc/machine.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class TestPc {
  public:
    TestPc() = default;
    ~TestPc() { stop(); }
    TestPc(const TestPc&) = delete;
    TestPc& operator=(const TestPc&) = delete;

    // --- Before start ------------------------------------------------------
    // The profile of the next start (the default PC's until set).
    TestPc& profile(const pc::MachineProfile& profile) {
        profile_ = profile;
        return *this;
    }
    // Where the drives' folders go from now on (the system's temporary folder
    // until set); a fuzzer puts them in memory.
    TestPc& folders_under(const std::filesystem::path& base) {
        base_ = base;
        return *this;
    }
    // A removable drive holding one medium of its own folder. Drives stay
    // for the PC's life, every start maps them all.
    TestPc& floppy(char letter, pc::Capacity capacity = pc::Capacity::M1_44) {
        add_drive(letter, Kind::Removable, capacity);
        return *this;
    }
    // A fixed disk of its own folder.
    TestPc& fixed(char letter) {
        add_drive(letter, Kind::Fixed, {});
        return *this;
    }
    // Each start also binds a new screen record of the installer (the
    // screen, editor and error state at program start).
    TestPc& installer_screen() {
        with_ui_ = true;
        return *this;
    }

    // --- Consoles ------------------------------------------------------------
    // A console the PC keeps until after its machine has gone, attached now
    // and at every start until another one is.
    template <typename C, typename... Args> C& console(Args&&... args) {
        auto made = std::make_unique<C>(std::forward<Args>(args)...);
        C& console = *made;
        consoles_.push_back(std::move(made));
        attach(console);
        return console;
    }
    // Attaches one of the PC's consoles again.
    TestPc& attach(pc::Console& console) {
        attached_ = &console;
        if (machine_)
            machine_->attach_console(attached_);
        return *this;
    }

    // --- Running -------------------------------------------------------------
    // A new machine of the profile with the drives mapped and the console
    // attached, bound, with `start_directory` current ("C:\", "A:\SUB"; none
    // leaves the machine's own). The drives' folders keep their files.
    pc::Machine& start(const std::string& start_directory = "") {
        stop();
        machine_ = std::make_unique<pc::Machine>(profile_);
        for (const auto& [letter, drive] : drives_)
            map(letter, drive);
        return run(start_directory);
    }
    // The same machine as at power-on (Machine::restart: cheap, for one
    // input after another), every folder emptied, `start_directory` current.
    pc::Machine& restart(const std::string& start_directory) {
        if (!machine_)
            return start(start_directory);
        stop();
        for (auto& [letter, drive] : drives_)
            drive.folder->clear();
        machine_->restart();
        return run(start_directory);
    }

    pc::Machine& machine() const { return *machine_; }
    bool started() const { return machine_ != nullptr; }
    // The screen record that start binds with installer_screen.
    Ui& ui() { return ui_; }
    // The folder behind a drive.
    TempDir& folder(char letter) const {
        auto it = drives_.find(letter);
        if (it == drives_.end())
            throw std::invalid_argument(std::string("no test drive ") + letter);
        return *it->second.folder;
    }

  private:
    enum class Kind { Removable, Fixed };
    struct Drive {
        Kind kind = Kind::Fixed;
        pc::Capacity capacity{};
        std::unique_ptr<TempDir> folder;
    };

    // A letter named again keeps its folder and takes the new kind at the
    // next start; a new one is mapped at once on a running machine.
    void add_drive(char letter, Kind kind, pc::Capacity capacity) {
        auto [it, added] = drives_.try_emplace(letter);
        it->second.kind = kind;
        it->second.capacity = capacity;
        if (!added)
            return;
        it->second.folder = base_ ? std::make_unique<TempDir>(*base_) : std::make_unique<TempDir>();
        if (machine_)
            map(letter, it->second);
    }
    void map(char letter, const Drive& drive) {
        if (drive.kind == Kind::Fixed)
            machine_->map_fixed(letter, drive.folder->str());
        else
            machine_->map_removable(letter,
                                    {pc::Medium{drive.folder->str(), false, drive.capacity}});
    }
    pc::Machine& run(const std::string& start_directory) {
        if (!start_directory.empty() && !machine_->set_start(start_directory))
            throw std::invalid_argument("no start directory " + start_directory);
        machine_->attach_console(attached_);
        pc::bind(machine_.get());
        if (with_ui_) {
            ui_ = Ui{};
            ui_binding_.emplace(ui_);
        }
        return *machine_;
    }
    // Unbinds what a start bound; the machine stays for a look afterwards.
    void stop() {
        ui_binding_.reset();
        if (machine_)
            pc::bind(nullptr);
    }

    // Declared in the order they are needed: each goes before what it uses.
    std::optional<std::filesystem::path> base_;
    std::map<char, Drive> drives_;
    std::vector<std::unique_ptr<pc::Console>> consoles_;
    pc::Console* attached_ = nullptr;
    pc::MachineProfile profile_ = pc::default_profile();
    Ui ui_{};
    bool with_ui_ = false;
    std::unique_ptr<pc::Machine> machine_;
    std::optional<UiBinding> ui_binding_;
};

} // namespace testing_support
