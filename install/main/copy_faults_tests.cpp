// The copy pipeline when things go wrong: little DOS memory, short sources,
// full disks, damaged entries that are appended, and the read-back of
// appended entries. Whatever happens, every target the run leaves is equal
// to its source, or absent, or restored to what it held before.
#include "install/engine/crc16.h"
#include "install/main/main_flow.h"
#include "platform/pc/machine.h"
#include "tests/support/answering_console.h"
#include "tests/support/temp_dir.h"
#include "tools/mkdist/dist_formats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

using Bytes = std::vector<uint8_t>;

std::string text_of(const Bytes& b) {
    return {b.begin(), b.end()};
}

// Text that compresses, different for each seed.
std::string sample(size_t length, int seed) {
    std::string s;
    for (size_t i = 0; i < length; ++i)
        s += static_cast<char>("abcdefghij klmnopqrstuvwxyz\r\n"[(i * 7 + i / 13 + seed) % 29]);
    return s;
}

std::string crc_text(const std::string& data) {
    return std::to_string(crc16(0xFFFF, data.data(), data.size()));
}

std::string member(const std::string& name, const std::string& data, mkdist::Method method) {
    Bytes out;
    mkdist::append_member({name, 0x16EE5000, method, Bytes(data.begin(), data.end())}, out);
    return text_of(out);
}

// What a target holds after the run; none for a target that is not there.
using Targets = std::map<std::string, std::optional<std::string>>;

class CopyFaults : public ::testing::Test {
  protected:
    // Disk 1 (and Disk 2 when `disks` is 2) in A:, the script of `files`
    // (disk blocks after the project block), C: the hard disk.
    void run(const std::string& files, const std::string& project_extra = "",
             const std::vector<std::string>& options = {}, int disks = 1) {
        a1.write("DISK.ID", "Demo\r\n1.0\r\nDisk 1\r\n");
        a2.write("DISK.ID", "Demo\r\n1.0\r\nDisk 2\r\n");
        a1.write("INSTALL.DAT", "@DEFINEPROJECT\r\n"
                                "@NAME = \"Demo\"\r\n"
                                "@VERSION = \"1.0\"\r\n"
                                "@OUTDRIVE = C\r\n"
                                "@SUBDIR = \"DEMO\"\r\n"
                                "@REQUIRES @HARDDISK\r\n" +
                                    project_extra + "@ENDPROJECT\r\n" + files);
        pc::MachineProfile profile = pc::default_profile();
        for (const auto& o : options)
            ASSERT_EQ(pc::apply_profile_option(profile, o), "") << o;
        pc::bind(nullptr);
        machine = std::make_unique<pc::Machine>(profile);
        std::vector<pc::Medium> media{pc::Medium{a1.str(), false, pc::Capacity::M1_44}};
        if (disks == 2)
            media.push_back(pc::Medium{a2.str(), false, pc::Capacity::M1_44});
        machine->map_removable('A', media);
        machine->map_fixed('C', c.str());
        if (c_free)
            machine->fill_medium('C', c_free);
        machine->set_start("A:\\");
        std::function<void(pc::Machine&)> on_poll = std::move(op.on_poll);
        op = Operator{};
        op.on_poll = std::move(on_poll);
        op.on_wait = [this, waits = 0](pc::Machine& m, const std::string& screen) mutable {
            // A run that keeps asking is stopped there.
            if (++waits > 100)
                return;
            if (screen.find("Do you wish to terminate installation (Y/N)?") != std::string::npos)
                return m.type_key(0x1579);
            if (screen.find("\"Disk 2\" version") != std::string::npos)
                m.insert('A', 1);
            else if (screen.find("\"Disk 1\" version") != std::string::npos)
                m.insert('A', 0);
            if (screen.find("Do you wish to skip this file (Y/N)?") != std::string::npos)
                m.type_key(skip ? 0x1579 : 0x314E);
            else if (screen.find("[Esc] key...") != std::string::npos)
                m.type_key(0x011B); // an error the user can only take note of
            else if (screen.find("Retry or Abort (R/A)?") != std::string::npos)
                m.type_key(0x1E61);
            else
                m.type_key(0x1C0D);
        };
        machine->attach_console(&op);
        pc::bind(machine.get());
        try {
            install_main();
        } catch (const pc::ProgramExit&) {
        } catch (const pc::InputExhausted&) {
        }
        pc::bind(nullptr);
    }
    ~CopyFaults() override { pc::bind(nullptr); }

    // Every target as `expected` says, under C:\DEMO.
    void expect_targets(const Targets& expected, const std::string& label) {
        for (const auto& [name, content] : expected) {
            if (content)
                EXPECT_TRUE(c.read("DEMO/" + name) == *content) << label << ": " << name;
            else
                EXPECT_FALSE(c.exists("DEMO/" + name)) << label << ": " << name;
        }
    }
    bool completed() const { return op.saw("Installation complete."); }
    void clear_output() {
        std::filesystem::remove_all(c.path() / "DEMO");
        std::filesystem::create_directories(c.path() / "DEMO");
    }

    // The user at the keyboard: answers the waits, and may press Ctrl-Break
    // whenever the program makes a DOS call.
    struct Operator : testing_support::AnsweringConsole {
        std::function<void(pc::Machine&)> on_poll;
        void poll(pc::Machine& m) override {
            if (on_poll)
                on_poll(m);
        }
    };
    TempDir a1, a2, c;
    Operator op;
    bool skip = true;    // the answer to the skip questions
    uint32_t c_free = 0; // bytes left on C:, 0 for no limit
    std::unique_ptr<pc::Machine> machine;
};

// A distribution of one kind of entry: the disk block and the targets it makes.
struct Kind {
    const char* what;
    std::string files;
    Targets targets;
    std::string project_extra;
};

TEST_F(CopyFaults, LittleMemoryInstallsEveryFileOrEndsWithoutAPartialTarget) {
    // Plain files: a dozen larger than a small copy buffer, then many small
    // ones in the same list.
    std::string plain_block = "@DEFINEDISK @LABEL = \"Disk 1\"\r\n";
    Targets plain_targets;
    for (int i = 0; i < 12; ++i) {
        std::string name = "BIG" + std::to_string(i) + ".DAT";
        a1.write(name, sample(61440, i));
        plain_block += "@FILE " + name + "\r\n";
        plain_targets[name] = sample(61440, i);
    }
    for (int i = 0; i < 150; ++i) {
        std::string name = "S" + std::to_string(i) + ".DAT";
        a1.write(name, sample(100 + i, i));
        plain_block += "@FILE " + name + "\r\n";
        plain_targets[name] = sample(100 + i, i);
    }
    plain_block += "@ENDDISK\r\n";

    // Compressed files, each a library of itself.
    std::string packed_block = "@DEFINEDISK @LABEL = \"Disk 1\"\r\n";
    Targets packed_targets;
    for (int i = 0; i < 12; ++i) {
        std::string name = "P" + std::to_string(i) + ".TXT";
        a1.write(name, member(name, sample(40000, i), mkdist::Method::Lzw));
        packed_block += "@FILE " + name + " @DECOMPRESS\r\n";
        packed_targets[name] = sample(40000, i);
    }
    packed_block += "@ENDDISK\r\n";

    // One library of many members, stored and compressed.
    std::string library, library_block = "@DEFINEDISK @LABEL = \"Disk 1\"\r\n@BEGINLIB PACK\r\n";
    Targets library_targets;
    for (int i = 0; i < 150; ++i) {
        std::string name = "M" + std::to_string(i) + ".TXT";
        size_t length = i % 10 == 0 ? 30000 : 200;
        library +=
            member(name, sample(length, i), i % 2 ? mkdist::Method::Lzw : mkdist::Method::Stored);
        library_block += "@FILE " + name + "\r\n";
        library_targets[name] = sample(length, i);
    }
    a1.write("PACK.LIF", library);
    library_block += "@ENDLIB\r\n@ENDDISK\r\n";

    const Kind kinds[] = {
        {"plain", plain_block, plain_targets, ""},
        {"compressed", packed_block, packed_targets, ""},
        {"library", library_block, library_targets, ""},
        {"verify", plain_block, plain_targets, "@VERIFY\r\n"},
    };
    struct Memory {
        uint32_t free;
        bool installs; // enough for the installation; otherwise it may refuse at its start
    };
    for (Memory memory :
         {Memory{60000, false}, Memory{70000, false}, Memory{150000, true}, Memory{480000, true}}) {
        for (const Kind& kind : kinds) {
            std::string label = std::string(kind.what) + " " + std::to_string(memory.free);
            clear_output();
            run(kind.files, kind.project_extra, {"free=" + std::to_string(memory.free)});
            EXPECT_FALSE(op.saw("has been damaged")) << label;
            EXPECT_FALSE(op.saw("File damage")) << label;
            if (memory.installs) {
                EXPECT_TRUE(completed()) << label << "\n" << op.screens.back();
            }
            if (completed()) {
                expect_targets(kind.targets, label);
                continue;
            }
            // A clear end, and what is there is whole.
            ASSERT_FALSE(op.screens.empty()) << label;
            for (const auto& [name, content] : kind.targets)
                if (c.exists("DEMO/" + name)) {
                    EXPECT_TRUE(c.read("DEMO/" + name) == *content) << label << ": " << name;
                }
        }
    }
}

// Ctrl-Break pressed while a target is half written, and the question
// answered Yes: the installation ends, and the target goes, or is cut back to
// what it held before the append.
TEST_F(CopyFaults, ABreakWhileATargetIsWrittenLeavesNoPartOfIt) {
    const std::string old = "the user's own content\r\n";
    std::string big = sample(150000, 5);
    std::string packed = member("BIG.TXT", big, mkdist::Method::Lzw);
    a1.write("BIG.DAT", big);
    a1.write("BIG.TXT", packed);
    a1.write("BIG.LIF", member("INLIB.DAT", big, mkdist::Method::Stored));
    struct Case {
        const char* what;
        std::string file; // the disk block's entry
        const char* target;
        std::string before;  // the target before the run, when there is one
        const char* watched; // Ctrl-Break once this file holds part of its bytes
        size_t whole;        // what it then holds in all
        // A compressed entry's stored stream, left once the expansion has
        // begun; the next run removes it before it writes there.
        bool stream_stays = false;
    };
    // A target is written under its staging name until it is whole; an
    // append's staging file starts with a copy of the target.
    const char* staging = "NEWFILE.$$$";
    const Case cases[] = {
        {"a plain file", "@FILE BIG.DAT", "BIG.DAT", "", staging, big.size()},
        {"a library member", "@BEGINLIB BIG @FILE INLIB.DAT @ENDLIB", "INLIB.DAT", "", staging,
         big.size()},
        {"an append", "@FILE BIG.DAT @APPENDTO ALL.DAT", "ALL.DAT", old, staging,
         old.size() + big.size()},
        {"a compressed file copied", "@FILE BIG.TXT @DECOMPRESS", "BIG.TXT", "", "TEMP.$$$",
         packed.size()},
        {"a compressed file expanded", "@FILE BIG.TXT @DECOMPRESS", "BIG.TXT", "", staging,
         big.size(), true},
        {"a compressed file expanded onto another", "@FILE BIG.TXT @DECOMPRESS @APPENDTO ALL.DAT",
         "ALL.DAT", old, staging, old.size() + big.size(), true},
    };
    for (const Case& k : cases) {
        clear_output();
        std::string target = std::string("DEMO/") + k.target;
        if (!k.before.empty())
            c.write(target, k.before);
        std::string watched = std::string("DEMO/") + k.watched;
        size_t start = k.watched == std::string(staging) ? k.before.size() : 0;
        bool pressed = false;
        op.on_poll = [&](pc::Machine& m) {
            if (pressed || !c.exists(watched))
                return;
            size_t length = c.read(watched).size();
            if (length > start && length < k.whole) {
                m.request_break();
                pressed = true;
            }
        };
        run("@DEFINEDISK @LABEL = \"Disk 1\"\r\n" + k.file + "\r\n@ENDDISK\r\n");
        op.on_poll = nullptr;
        EXPECT_TRUE(pressed) << k.what;
        EXPECT_TRUE(op.saw("Do you wish to terminate installation (Y/N)?")) << k.what;
        EXPECT_FALSE(completed()) << k.what;
        expect_targets({{k.target, k.before.empty() ? std::nullopt : std::optional(k.before)}},
                       k.what);
        for (const auto& entry : std::filesystem::directory_iterator(c.path() / "DEMO")) {
            std::string name = entry.path().filename();
            EXPECT_TRUE(name == k.target || (k.stream_stays && name == "TEMP.$$$"))
                << k.what << ": " << name << " is left";
        }
    }
}

TEST_F(CopyFaults, TheReadBackOfAnAppendedEntryChecksTheAppendedBytes) {
    std::string head = sample(3000, 1), tail = sample(70000, 2);
    a1.write("HEAD.DAT", head);
    a1.write("TAIL.DAT", tail);
    a1.write("TAIL.TXT", member("TAIL.TXT", tail, mkdist::Method::Lzw));
    a2.write("TAIL.DAT", tail);
    struct Case {
        const char* what;
        std::string files;
        int disks;
    };
    const std::string first = "@DEFINEDISK @LABEL = \"Disk 1\"\r\n"
                              "@FILE HEAD.DAT @OUT ALL.DAT\r\n";
    const Case cases[] = {
        {"plain",
         first + "@FILE TAIL.DAT @CRC " + crc_text(tail) + " @APPENDTO ALL.DAT\r\n@ENDDISK\r\n", 1},
        {"across two disks",
         first + "@ENDDISK\r\n@DEFINEDISK @LABEL = \"Disk 2\"\r\n@FILE TAIL.DAT @CRC " +
             crc_text(tail) + " @APPENDTO ALL.DAT\r\n@ENDDISK\r\n",
         2},
        {"compressed", first + "@FILE TAIL.TXT @DECOMPRESS @APPENDTO ALL.DAT\r\n@ENDDISK\r\n", 1},
    };
    for (const Case& k : cases) {
        clear_output();
        run(k.files, "@VERIFY\r\n", {}, k.disks);
        EXPECT_FALSE(op.saw("File damage has been detected.")) << k.what;
        EXPECT_TRUE(completed()) << k.what << "\n" << op.screens.back();
        EXPECT_TRUE(c.read("DEMO/ALL.DAT") == head + tail) << k.what;
    }
}

TEST_F(CopyFaults, EveryFaultLeavesTargetsWholeAbsentOrRestored) {
    const std::string old = "the user's own content\r\n";
    std::string big = sample(150000, 3), small = sample(5000, 4);
    std::string good = "good data\r\n";
    a1.write("GOOD.DAT", good);
    a1.write("BIG.DAT", big);
    // A library whose last member's data is cut short by the end of the file.
    std::string cut = member("SHORT.DAT", small, mkdist::Method::Stored);
    a1.write("CUT.LIF",
             member("FIRST.DAT", good, mkdist::Method::Stored) + cut.substr(0, cut.size() - 1000));
    std::string big_cut = member("LONG.DAT", big, mkdist::Method::Stored);
    a1.write("BIGCUT.LIF", big_cut.substr(0, big_cut.size() - 1000));
    // A compressed file whose stream is damaged.
    std::string packed = member("PACKED.TXT", big, mkdist::Method::Lzw);
    packed[packed.size() / 2] = static_cast<char>(packed[packed.size() / 2] ^ 0x10);
    a1.write("PACKED.TXT", packed);
    a1.write("WHOLE.TXT", member("WHOLE.TXT", big, mkdist::Method::Lzw));

    struct Case {
        const char* what;
        std::string files;
        bool skip;               // the answer to the skip question
        Targets targets;         // under C:\DEMO afterwards
        bool completes;          // "Installation complete."
        std::string before = ""; // ALL.DAT before the run, when there is one
        uint32_t disk_free = 0;  // bytes left on C:, 0 for no limit
    };
    const std::string disk = "@DEFINEDISK @LABEL = \"Disk 1\"\r\n";
    const Case cases[] = {
        {"a short member is skipped",
         disk + "@BEGINLIB CUT @FILE FIRST.DAT @FILE SHORT.DAT @ENDLIB @FILE GOOD.DAT @ENDDISK\r\n",
         true,
         {{"FIRST.DAT", good}, {"SHORT.DAT", std::nullopt}, {"GOOD.DAT", good}},
         true},
        {"a short member larger than the buffer is skipped",
         disk + "@BEGINLIB BIGCUT @FILE LONG.DAT @ENDLIB @FILE GOOD.DAT @ENDDISK\r\n",
         true,
         {{"LONG.DAT", std::nullopt}, {"GOOD.DAT", good}},
         true},
        {"a short member ends the installation on No",
         disk + "@BEGINLIB BIGCUT @FILE LONG.DAT @ENDLIB @FILE GOOD.DAT @ENDDISK\r\n",
         false,
         {{"LONG.DAT", std::nullopt}, {"GOOD.DAT", std::nullopt}},
         false},
        {"a short member appended keeps the old content",
         disk + "@BEGINLIB BIGCUT @FILE LONG.DAT @APPENDTO ALL.DAT @ENDLIB @ENDDISK\r\n",
         true,
         {{"ALL.DAT", old}},
         true,
         old},
        {"a damaged source larger than the buffer appended keeps the old content",
         disk + "@FILE BIG.DAT @CRC 1 @APPENDTO ALL.DAT @ENDDISK\r\n",
         true,
         {{"ALL.DAT", old}},
         true,
         old},
        {"a damaged compressed entry appended keeps the old content",
         disk + "@FILE PACKED.TXT @DECOMPRESS @APPENDTO ALL.DAT @ENDDISK\r\n",
         true,
         {{"ALL.DAT", old}},
         true,
         old},
        {"a full disk leaves no partial target",
         disk + "@FILE BIG.DAT @ENDDISK\r\n",
         true,
         {{"BIG.DAT", std::nullopt}},
         false,
         "",
         100000},
        {"a full disk under an append restores the old content",
         disk + "@FILE BIG.DAT @APPENDTO ALL.DAT @ENDDISK\r\n",
         true,
         {{"ALL.DAT", old}},
         false,
         old,
         100000},
        {"a full disk while expanding leaves no partial target",
         disk + "@FILE WHOLE.TXT @DECOMPRESS @ENDDISK\r\n",
         true,
         {{"WHOLE.TXT", std::nullopt}},
         false,
         "",
         100000},
    };
    for (const Case& k : cases) {
        clear_output();
        if (!k.before.empty())
            c.write("DEMO/ALL.DAT", k.before);
        skip = k.skip;
        c_free = k.disk_free;
        run(k.files);
        EXPECT_EQ(completed(), k.completes) << k.what << "\n" << op.screens.back();
        expect_targets(k.targets, k.what);
    }
}

} // namespace

// A host that takes no more bytes while it still reports free space (a quota,
// or space another program took): the question says the disk is full and what
// it reports, and the Abort leaves no part of the target.
TEST_F(CopyFaults, AWriteTheHostRefusesSaysTheDiskIsFull) {
    a1.write("BIG.DAT", sample(40'000, 3));
    op.on_poll = [armed = false](pc::Machine& m) mutable {
        if (!armed)
            m.refuse_host_writes_from(1);
        armed = true;
    };
    run("@DEFINEDISK @LABEL = \"Disk 1\"\r\n@FILE BIG.DAT\r\n@ENDDISK\r\n");
    EXPECT_TRUE(op.saw("Drive C: is full; it reports "));
    EXPECT_TRUE(op.saw("Retry or Abort (R/A)?"));
    EXPECT_FALSE(completed());
    expect_targets({{"BIG.DAT", std::nullopt}, {"NEWFILE.$$$", std::nullopt}}, "refused");
}
