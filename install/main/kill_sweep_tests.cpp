// A whole installation killed at every host operation in turn, as a power cut
// or a killed process stops it, then run again. Whatever point it stopped
// at, no name holds part of a file: a product file is absent, its old
// version or its new one; the user's files are under their names or, at one
// point per file, whole beside them; and the next run ends as if the first
// had never been stopped, with no original lost and no temporary left.
#include "install/main/main_flow.h"
#include "platform/pc/machine.h"
#include "tests/support/answering_console.h"
#include "tests/support/temp_dir.h"
#include "tools/mkdist/dist_formats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

using File = std::optional<std::string>; // none: absent

std::string sample(size_t length, int seed) {
    std::string s;
    for (size_t i = 0; i < length; ++i)
        s += static_cast<char>("abcdefghij klmnopqrstuvwxyz\r\n"[(i * 7 + i / 13 + seed) % 29]);
    return s;
}

std::string member(const std::string& name, const std::string& data, mkdist::Method method) {
    std::vector<uint8_t> out;
    mkdist::append_member({name, 0x16EE5000, method, {data.begin(), data.end()}}, out);
    return {out.begin(), out.end()};
}

class KillSweep : public ::testing::Test {
  protected:
    KillSweep() {
        a.write("DISK.ID", "Demo\r\n1.0\r\nDisk 1\r\n");
        a.write("INSTALL.DAT", "@DEFINEPROJECT\r\n"
                               "@NAME = \"Demo\"\r\n"
                               "@VERSION = \"1.0\"\r\n"
                               "@OUTDRIVE = C\r\n"
                               "@SUBDIR = \"DEMO\"\r\n"
                               "@REQUIRES @HARDDISK\r\n"
                               "@VERIFY\r\n"
                               "@ENDPROJECT\r\n"
                               "@DEFINEDISK @LABEL = \"Disk 1\"\r\n"
                               "@FILE PLAIN.DAT\r\n"
                               "@BEGINLIB LIB @FILE M1.DAT @FILE M2.TXT @ENDLIB\r\n"
                               "@FILE PACKED.TXT @DECOMPRESS\r\n"
                               "@FILE TAIL.DAT @APPENDTO ALL.DAT\r\n"
                               "@ENDDISK\r\n"
                               "@SETAUTOEXEC @PATH = \"C:\\\\DEMO\" @OVERWRITE @ENDAUTOEXEC\r\n"
                               "@SETCONFIG @FILES = 30 @OVERWRITE @ENDCONFIG\r\n");
        a.write("PLAIN.DAT", plain);
        a.write("LIB.LIF", member("M1.DAT", m1, mkdist::Method::Stored) +
                               member("M2.TXT", m2, mkdist::Method::Lzw));
        a.write("PACKED.TXT", member("PACKED.TXT", packed, mkdist::Method::Lzw));
        a.write("TAIL.DAT", tail);
    }

    // C: as a user had it before this version: an older install of two of
    // the files, the log the script appends to, and the boot files.
    void lay_out() {
        std::filesystem::remove_all(c.path());
        std::filesystem::create_directories(c.path());
        c.write("COMMAND.COM", "");
        c.write("AUTOEXEC.BAT", autoexec);
        c.write("CONFIG.SYS", config);
        c.write("DEMO/PLAIN.DAT", "an older PLAIN.DAT\r\n");
        c.write("DEMO/M1.DAT", "an older M1.DAT\r\n");
        c.write("DEMO/ALL.DAT", log);
    }

    // One run of the installer on A: and C:; false when it was killed. With
    // `fail_at`, that host operation fails instead, and `retry_key` answers
    // every Retry or Abort question.
    bool run(int kill_at, int fail_at = 0, uint16_t retry_key = 0x1C0D) {
        pc::bind(nullptr);
        machine = std::make_unique<pc::Machine>(pc::default_profile());
        machine->map_removable('A', {pc::Medium{a.str(), false, pc::Capacity::M1_44}});
        machine->map_fixed('C', c.str());
        machine->set_start("A:\\");
        machine->set_env("COMSPEC", "C:\\COMMAND.COM");
        op = testing_support::AnsweringConsole{};
        op.on_wait = [retry_key, waits = 0](pc::Machine& m, const std::string& screen) mutable {
            if (++waits >= 50)
                return;
            auto asks = [&](const char* text) { return screen.find(text) != std::string::npos; };
            if (asks("Retry or Abort (R/A)?"))
                m.type_key(retry_key);
            else if (asks("[Esc] key..."))
                m.type_key(0x011B);
            else if (asks("(Y/N)?"))
                m.type_key(0x1579);
            else
                m.type_key(0x1C0D);
        };
        machine->attach_console(&op);
        pc::bind(machine.get());
        if (kill_at > 0)
            machine->kill_at_host_op(kill_at);
        if (fail_at > 0)
            machine->fail_host_op(pc::HostOp::Any, fail_at);
        bool killed = false;
        try {
            install_main();
        } catch (const pc::ProgramExit&) {
        } catch (const pc::InputExhausted&) {
        } catch (const pc::ProgramKilled&) {
            killed = true;
        }
        pc::bind(nullptr);
        return !killed;
    }
    ~KillSweep() override { pc::bind(nullptr); }

    // The temporary files (*.$$$) anywhere on C:.
    std::vector<std::string> temporaries() const {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(c.path()))
            if (e.path().extension() == ".$$$")
                found.push_back(std::filesystem::relative(e.path(), c.path()).string());
        return found;
    }

    File now(const std::string& name) const {
        return c.exists(name) ? File(c.read(name)) : std::nullopt;
    }

    const std::string plain = sample(3000, 1), m1 = sample(2000, 2), m2 = sample(9000, 3),
                      packed = sample(20000, 4), tail = sample(1500, 5);
    const std::string log = "the user's own log\r\n";
    const std::string autoexec = "PATH C:\\DOS\r\n", config = "FILES=10\r\n";
    const std::string autoexec_new = "PATH C:\\DOS;C:\\DEMO;\r\n", config_new = "FILES=30\r\n";
    TempDir a, c;
    testing_support::AnsweringConsole op;
    std::unique_ptr<pc::Machine> machine;
};

TEST_F(KillSweep, NoKillLeavesAPartialFileOrLosesAnOriginal) {
    struct Target {
        std::string name;
        std::vector<File> whole; // what it may hold at any stop
        std::string staged;      // the new file, whole beside it while the name is free
        File original = {};      // the user's file that steps aside meanwhile
        std::vector<File> rerun; // what it may hold after the second run
        int missing_points = 0;  // stops at which the name was free
    };
    std::vector<Target> targets = {
        {"DEMO/PLAIN.DAT", {"an older PLAIN.DAT\r\n", plain}, plain, {}, {plain}},
        {"DEMO/M1.DAT", {"an older M1.DAT\r\n", m1}, m1, {}, {m1}},
        {"DEMO/M2.TXT", {std::nullopt, m2}, m2, {}, {m2}},
        {"DEMO/PACKED.TXT", {std::nullopt, packed}, packed, {}, {packed}},
        // An append run twice appends twice; the user's log stays at its start.
        {"DEMO/ALL.DAT", {log, log + tail}, log + tail, log, {log + tail, log + tail + tail}},
        {"AUTOEXEC.BAT", {autoexec, autoexec_new}, autoexec_new, autoexec, {autoexec_new}},
        {"CONFIG.SYS", {config, config_new}, config_new, config, {config_new}},
    };
    const std::map<std::string, std::string> staging = {{"DEMO/", "DEMO/NEWFILE.$$$"},
                                                        {"AUTOEXEC.BAT", "AUTOEXEC.$$$"},
                                                        {"CONFIG.SYS", "CONFIG.$$$"}};
    auto staging_of = [&](const std::string& name) {
        return name.rfind("DEMO/", 0) == 0 ? staging.at("DEMO/") : staging.at(name);
    };
    auto original_of = [&](const std::string& name) {
        return name.rfind("DEMO/", 0) == 0 ? std::string("DEMO/OLDFILE.$$$")
               : name == "AUTOEXEC.BAT"    ? std::string("AUTOEXEC.BAK")
                                           : std::string("CONFIG.BAK");
    };

    int points = 0, wrong = 0, lost = 0;
    for (int point = 1;; ++point) {
        lay_out();
        if (run(point))
            break; // every host operation of the installation has had its turn
        ++points;
        std::string label = "killed at host operation " + std::to_string(point);
        for (Target& t : targets) {
            File held = now(t.name);
            bool whole = std::find(t.whole.begin(), t.whole.end(), held) != t.whole.end();
            if (!whole && !held && now(staging_of(t.name)) == File(t.staged) &&
                (!t.original || now(original_of(t.name)) == t.original)) {
                whole = true; // the one point between the two names
                ++t.missing_points;
            }
            wrong += whole ? 0 : 1;
            EXPECT_TRUE(whole) << label << ": " << t.name << " holds "
                               << held.value_or("nothing").substr(0, 60);
        }

        run(0);
        EXPECT_TRUE(op.saw("Installation complete."))
            << label << ", run again\n"
            << (op.screens.empty() ? "" : op.screens.back());
        for (const Target& t : targets) {
            File held = now(t.name);
            bool expected = std::find(t.rerun.begin(), t.rerun.end(), held) != t.rerun.end();
            lost += expected ? 0 : 1;
            EXPECT_TRUE(expected) << label << ", run again: " << t.name << " holds "
                                  << held.value_or("nothing").substr(0, 60);
        }
        EXPECT_EQ(now("AUTOEXEC.BAK"), File(autoexec)) << label;
        EXPECT_EQ(now("CONFIG.BAK"), File(config)) << label;
        for (const char* left : {"DEMO/NEWFILE.$$$", "DEMO/OLDFILE.$$$", "DEMO/TEMP.$$$",
                                 "AUTOEXEC.$$$", "CONFIG.$$$"})
            EXPECT_FALSE(c.exists(left)) << label << ", run again: " << left << " is left";
    }
    EXPECT_GE(points, 100);
    for (const Target& t : targets)
        EXPECT_LE(t.missing_points, 1) << t.name;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(lost, 0);
    std::printf("installation kill sweep: %d host operations killed at, %d files wrong, %d lost\n",
                points, wrong, lost);
}

// Every host operation of the installation made to fail with an I/O error,
// one a run. Answered Abort, the run ends wherever it is asked and leaves no
// temporary file, with the user's files under their names; answered Retry,
// the operation succeeds the second time and the installation completes,
// again with no temporary file left.
TEST_F(KillSweep, EveryFailedHostOperationLeavesNoTemporary) {
    struct Answer {
        const char* name;
        uint16_t key;
    };
    const std::vector<std::pair<std::string, std::vector<File>>> user_files = {
        {"DEMO/ALL.DAT", {log, log + tail}},
        {"AUTOEXEC.BAT", {autoexec, autoexec_new}},
        {"CONFIG.SYS", {config, config_new}},
    };
    const uint16_t abort = 0x1E61, retry = 0x1372;
    for (Answer answer : {Answer{"abort", abort}, Answer{"retry", retry}}) {
        int points = 0, incomplete = 0;
        for (int point = 1;; ++point) {
            lay_out();
            run(0, point, answer.key);
            bool failed = !machine->host_fault_armed();
            std::string label =
                std::string(answer.name) + ", host operation " + std::to_string(point) + " failed";
            if (!failed)
                break; // every host operation of the installation has had its turn
            ++points;
            EXPECT_EQ(temporaries(), std::vector<std::string>{})
                << label << "\n"
                << (op.screens.empty() ? "" : op.screens.back());
            for (const auto& [name, whole] : user_files)
                EXPECT_TRUE(std::find(whole.begin(), whole.end(), now(name)) != whole.end())
                    << label << ": " << name << " holds " << now(name).value_or("nothing");
            // A failed write of the expansion and an appended target that
            // cannot be reopened end the installation without a question.
            bool ended_without_question = op.saw("Unable to write decompressed output file") ||
                                          op.saw("Unable to reopen output file");
            if (!op.saw("Installation complete.")) {
                ++incomplete;
                EXPECT_TRUE(answer.key != retry || ended_without_question)
                    << label << ": not complete\n"
                    << (op.screens.empty() ? "" : op.screens.back());
            }
        }
        EXPECT_GE(points, 100) << answer.name;
        std::printf("installation fault sweep, answered %s: %d host operations failed, %d runs "
                    "not complete\n",
                    answer.name, points, incomplete);
    }
}

} // namespace
