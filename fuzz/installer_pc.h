// The PC the installer-side targets run on, a test PC with its folders in
// memory (/dev/shm when there is one): A: a 1.44 MB floppy drive, C: a fixed
// disk. Before every input the machine restarts (Machine::restart), both
// drives are emptied and a new session starts with its screen.
//
// Keys come from the input: each byte is one of the keys a user answers the
// installer's questions with. When they run out, the run ends as a headless
// one does.
#pragma once

#include "fuzz/check.h"
#include "install/dos.h"
#include "install/main/session.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"
#include "install/script/script.h"
#include "platform/pc/machine.h"
#include "tests/support/test_pc.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// A wait for a key when the input has no more.
struct OutOfKeys {};

// The keys of the input, one for each byte (its low four bits): Enter, Esc,
// Up, Down, Tab, Space, Y, N, a, c, F1, F10, Backspace, Home; 14 puts the
// next disk in (Ctrl-F4) and 15 is Ctrl-Break, each followed by Enter.
class InputKeys : public pc::Console {
  public:
    void type(std::span<const uint8_t> bytes) { keys_.assign(bytes.begin(), bytes.end()); }
    void wait_key(pc::Machine& machine) override {
        if (keys_.empty())
            throw OutOfKeys{};
        uint8_t k = keys_.front() & 15;
        keys_.pop_front();
        constexpr uint16_t codes[14] = {0x1C0D, 0x011B, 0x4800, 0x5000, 0x0F09, 0x3920, 0x1559,
                                        0x314E, 0x1E61, 0x2E63, 0x3B00, 0x4400, 0x0E08, 0x4700};
        if (k == 14)
            machine.change_medium();
        if (k == 15)
            machine.request_break();
        machine.type_key(k < 14 ? codes[k] : 0x1C0D);
    }
    void poll(pc::Machine&) override {}
    void bell() override {}

  private:
    std::deque<uint8_t> keys_;
};

class InstallerPc {
  public:
    // No program of the host is ever run: the process has no COMSPEC, so no
    // restart's copy of its environment has one either.
    InstallerPc() { ::unsetenv("COMSPEC"); }
    ~InstallerPc() {
        bind_ui(nullptr);
        bind_output(nullptr);
    }
    InstallerPc(const InstallerPc&) = delete;
    InstallerPc& operator=(const InstallerPc&) = delete;

    // The state at program start, `start_directory` current, `typed` the
    // keys; the screen started as the main flow starts it.
    void start(std::span<const uint8_t> typed, const std::string& start_directory = "C:\\") {
        test_pc.restart(start_directory);
        keys.type(typed);
        session = Session{};
        bind_ui(&session.ui);
        bind_output(&session.output);
        dos_set_critical_handler(critical_handler);
        screen_init();
        probes_init(session.facts);
        session.reader.project = &session.project;
    }

    // What the script language works with in this session.
    Script script() { return {session.reader, session.project, session.facts}; }

    // Opens a script for the session's reader, at line 1.
    void open_script(const char* path) {
        int handle = dos_open(path, DOS_READ, DOS_BINARY);
        check(handle >= 0, "the script opens");
        reader_open(session.reader, handle, 1);
    }

    // A file in a drive's folder ("SUB/NAME" for one in a directory).
    void write(char drive, const std::string& name, std::span<const uint8_t> bytes) const {
        std::filesystem::path path = folder(drive) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::optional<Bytes> read(char drive, const std::string& name) const {
        std::ifstream in(folder(drive) / name, std::ios::binary);
        if (!in)
            return std::nullopt;
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // Runs installer code to its return, its end through the program's exit,
    // or a wait for a key the input did not give; true when it returned.
    template <typename F> bool run(F step) {
        try {
            step();
            return true;
        } catch (const pc::ProgramExit&) {
        } catch (const pc::ProgramExec&) {
        } catch (const OutOfKeys&) {
        }
        return false;
    }

    testing_support::TestPc test_pc;
    InputKeys& keys = test_pc.console<InputKeys>();
    pc::Machine& machine = test_pc.folders_under(in_memory()).floppy('A').fixed('C').start();
    Session session{}; // the run's, new for every input

  private:
    static std::filesystem::path in_memory() {
        namespace fs = std::filesystem;
        return fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    }
    std::filesystem::path folder(char drive) const {
        return test_pc.folder(drive == 'A' ? 'A' : 'C').path();
    }
};

// The input cut at each "\n--\n" into at most `count` parts (the last takes
// the rest); missing parts are empty.
inline std::vector<std::span<const uint8_t>> split(const uint8_t* data, size_t size, size_t count) {
    std::vector<std::span<const uint8_t>> parts;
    std::string_view all(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (parts.size() + 1 < count) {
        size_t at = all.find("\n--\n", start);
        if (at == std::string_view::npos)
            break;
        parts.emplace_back(data + start, at - start);
        start = at + 4;
    }
    parts.emplace_back(data + start, size - start);
    parts.resize(count);
    return parts;
}

} // namespace fuzz
