// Names on the host that are no plain files: a FIFO where the installer
// reads a file is refused as DOS refuses a device name, at once and with
// the installer's own message, never by waiting for the FIFO's other end.
#include "install/main/main_flow.h"
#include "platform/pc/machine.h"
#include "tests/support/answering_console.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

using testing_support::TempDir;

namespace {

class SpecialFiles : public ::testing::Test {
  protected:
    SpecialFiles() {
        a.write("DISK.ID", "Demo\r\n1.0\r\nDisk 1\r\n");
        a.write("INSTALL.DAT", "@DEFINEPROJECT\r\n"
                               "@NAME = \"Demo\"\r\n"
                               "@VERSION = \"1.0\"\r\n"
                               "@OUTDRIVE = C\r\n"
                               "@SUBDIR = \"DEMO\"\r\n"
                               "@ENDPROJECT\r\n"
                               "@DEFINEDISK @LABEL = \"Disk 1\" @FILE PLAIN.DAT @ENDDISK\r\n"
                               "@SETAUTOEXEC @PATH = \"C:\\\\DEMO\" @OVERWRITE @ENDAUTOEXEC\r\n");
        a.write("PLAIN.DAT", "plain\r\n");
        c.write("COMMAND.COM", "");
    }

    // Runs the installer, answering Enter at its first waits; false when it
    // is still running after the deadline (then released and failed).
    bool run_within_deadline(const std::string& fifo) {
        std::promise<void> ended;
        std::future<void> done = ended.get_future();
        std::thread runner([&] {
            pc::Machine machine(pc::default_profile());
            machine.map_removable('A', {pc::Medium{a.str(), false, pc::Capacity::M1_44}});
            machine.map_fixed('C', c.str());
            machine.set_start("A:\\");
            machine.set_env("COMSPEC", "C:\\COMMAND.COM");
            op.on_wait = [waits = 0](pc::Machine& m, const std::string&) mutable {
                if (++waits < 8)
                    m.type_key(0x1C0D);
            };
            machine.attach_console(&op);
            pc::bind(&machine);
            try {
                install_main();
            } catch (const pc::ProgramExit&) {
            } catch (const pc::InputExhausted&) {
            }
            pc::bind(nullptr);
            ended.set_value();
        });
        bool in_time = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // Its other end, as often as it is waited for, so that each blocked
        // open returns and the test can end.
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        runner.join();
        return in_time;
    }

    TempDir a, c;
    testing_support::AnsweringConsole op;
};

TEST_F(SpecialFiles, AFifoIsRefusedAtOnce) {
    struct Case {
        const char* what;
        TempDir* drive;
        const char* name;
        const char* shown; // a message the run must show, or "" for any end
    };
    const Case cases[] = {
        {"the disk's identity", &a, "DISK.ID", "Unable to open disk ID file: \"A:\\DISK.ID\""},
        {"the script", &a, "INSTALL.DAT", ""},
        {"a source file", &a, "PLAIN.DAT", "Unable to open input file: A:\\PLAIN.DAT"},
        {"the boot file", &c, "AUTOEXEC.BAT", "Unable to open C:\\AUTOEXEC.BAT"},
    };
    for (const Case& k : cases) {
        std::string path = (k.drive->path() / k.name).string();
        std::string kept = k.drive->exists(k.name) ? k.drive->read(k.name) : "";
        std::filesystem::remove(path);
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
        op = testing_support::AnsweringConsole{};
        EXPECT_TRUE(run_within_deadline(path)) << k.what << ": the installer waited on the FIFO";
        EXPECT_FALSE(op.screens.empty()) << k.what;
        if (k.shown[0]) {
            EXPECT_TRUE(op.saw(k.shown)) << k.what << "\n"
                                         << (op.screens.empty() ? "" : op.screens.back());
        }
        std::filesystem::remove(path);
        if (!kept.empty())
            k.drive->write(k.name, kept);
    }
}

} // namespace
