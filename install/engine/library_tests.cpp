#include "install/engine/library.h"

#include "install/engine/engine_test_fixture.h"
#include "install/files/checked_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using engine_test::EngineFixture;
using engine_test::library;
using engine_test::Member;
using engine_test::shows;

class Library : public EngineFixture {
  protected:
    Library() {
        a.write("DISK.ID", disk_id("Demo", "1.0", "Disk 1"));
        disk = new_disk("Disk 1");
    }
    // A library entry with members named `names`, chained in order.
    FileDef* lib(const char* name, std::vector<const char*> names) {
        FileDef* l = new_file(name, KIND_LIBRARY);
        PlanRef<FileDef>* tail = &l->members;
        for (const char* n : names) {
            *tail = new_file(n, KIND_MEMBER);
            tail = &(*tail)->next;
        }
        return l;
    }
    std::string read_stored(int handle, const FileCopy& f) {
        std::string bytes(f.stored_size, '\0');
        EXPECT_EQ(s_read(handle, bytes.data(), f.stored_size), static_cast<int>(f.stored_size));
        return bytes;
    }
    DiskDef* disk;
    MasterSeen seen{};
};

TEST_F(Library, TheScanFillsEachMemberFromItsHeader) {
    Member one{"ONE.DAT", "first member", 1, 0x11112222, 0, 0x0102, 0x0102};
    Member two{"Two.Dat", "LZW bytes", 2, 0x33334444, 99, 0xBEEF, 0xcafe};
    Member skipped{"EXTRA.TXT", "never read", 9};
    Member empty{"EMPTY.TXT", "", 9, 0x55556666};
    a.write("TOOLS.LIF", library({one, skipped, two, empty}));
    FileDef* l = lib("TOOLS.LIF", {"ONE.DAT", "TWO.DAT", "EMPTY.TXT"});
    l->members->out_name = plan_strdup("RENAMED.DAT", "test");

    int h = s_open_in(project, *disk, copy_of(*l), -1, seen);
    ASSERT_GE(h, 0);
    struct Want {
        uint32_t offset, stored_size, size, ftime;
        uint16_t stored_crc, crc;
        uint8_t method;
        bool decompress;
        const char* out_name;
    };
    const uint32_t at_two = 2 * 54 + 12 + 10 + 54;
    const Want want[] = {
        {54, 12, 12, 0x11112222, 0x0102, 0x0102, 1, false, "RENAMED.DAT"},
        // Matched whatever the case; the output keeps the script's name.
        {at_two, 9, 99, 0x33334444, 0xBEEF, 0xCAFE, 2, true, "TWO.DAT"},
        // An empty member is found: its offset lies past its header.
        {at_two + 9 + 54, 0, 0, 0x55556666, 0x1234, 0xABCD, 9, false, "EMPTY.TXT"},
    };
    FileDef* m = l->members;
    for (const Want& w : want) {
        ASSERT_NE(m, nullptr);
        const MemberFacts& member = *member_facts(*m);
        const char* name = file_name(*m);
        EXPECT_EQ(member.offset, w.offset) << name;
        EXPECT_EQ(member.stored_size, w.stored_size) << name;
        EXPECT_EQ(m->size, w.size) << name;
        EXPECT_EQ(member.ftime, w.ftime) << name;
        EXPECT_EQ(member.stored_crc, w.stored_crc) << name;
        EXPECT_EQ(m->crc, w.crc) << name;
        EXPECT_EQ(member.method, w.method) << name;
        EXPECT_EQ(bool(m->flags & FILE_DECOMPRESS), w.decompress) << name;
        EXPECT_STREQ(file_out_name(*m), w.out_name);
        m = m->next;
    }

    // Each member is then read from the open library at its own offset.
    const char* data[] = {"first member", "LZW bytes", ""};
    int i = 0;
    for (FileDef* member = l->members; member; member = member->next, ++i) {
        FileCopy& copy = copy_of(*member);
        EXPECT_EQ(s_open_in(project, *disk, copy, h, seen), h);
        EXPECT_EQ(read_stored(h, copy), data[i]);
    }
    s_close(h);
}

TEST_F(Library, WhatEndsTheScan) {
    Member one{"ONE.DAT", "1111"};
    Member two{"TWO.DAT", "2222"};
    std::string damaged = header(two);
    damaged[10] = ' '; // a blank inside the stored length shifts every later field
    struct Case {
        const char* what;
        std::string file;
        std::vector<const char*> members;
        const char* fatal; // none when every member is found
    };
    const Case cases[] = {
        {"last member ends at the end of the file",
         library({one, two}),
         {"ONE.DAT", "TWO.DAT"},
         nullptr},
        {"bytes after the last member",
         library({one, two}) + std::string(300, 'x'),
         {"ONE.DAT", "TWO.DAT"},
         nullptr},
        {"a damaged header",
         header(one) + one.data + damaged + two.data,
         {"ONE.DAT", "TWO.DAT"},
         "File \"TWO.DAT\" expected but not found in library: A:\\TOOLS.LIF"},
        {"a member not in the library",
         library({one, two}),
         {"ONE.DAT", "MISSING.TXT"},
         "File \"MISSING.TXT\" expected but not found in library: A:\\TOOLS.LIF"},
        {"two entries naming one member",
         library({one, two}),
         {"TWO.DAT", "TWO.DAT"},
         "File \"TWO.DAT\" expected but not found in library: A:\\TOOLS.LIF"},
        {"an empty library", "", {"ONE.DAT"}, "This library file has a length of 0"},
        {"a stored length near 4 GB",
         header(one).replace(8, 8, "FFFFFFF0") + one.data + library({two}),
         {"ONE.DAT"},
         nullptr},
    };
    for (const Case& k : cases) {
        a.write("TOOLS.LIF", k.file);
        FileDef* l = lib("TOOLS.LIF", k.members);
        int h = -1;
        auto o = run([&] { h = s_open_in(project, *disk, copy_of(*l), -1, seen); });
        if (!k.fatal) {
            EXPECT_TRUE(o.returned) << k.what << o.stop_screen;
            for (FileDef* m = l->members; m; m = m->next)
                EXPECT_NE(member_facts(*m)->offset, 0u) << k.what;
            best_effort(dos_close(h));
        } else {
            EXPECT_TRUE(shows(o.stop_screen, k.fatal)) << k.what << o.stop_screen;
        }
        // A fatal error leaves its window up: the next case starts on a fresh screen.
        ui.screen = ScreenState{};
        screen_init();
    }
}

TEST_F(Library, ALaterHeaderOfTheSameNameWins) {
    a.write("TOOLS.LIF", library({{"ONE.DAT", "old"}, {"ONE.DAT", "newer"}}));
    FileDef* l = lib("TOOLS.LIF", {"ONE.DAT"});
    int h = s_open_in(project, *disk, copy_of(*l), -1, seen);
    EXPECT_EQ(member_facts(*l->members)->stored_size, 5u);
    EXPECT_EQ(member_facts(*l->members)->offset, 54u + 3 + 54);
    best_effort(dos_close(h));
}

TEST_F(Library, ANameLongerThanFourteenCharactersMatchesOnlyItself) {
    a.write("TOOLS.LIF", library({{"ABCDEFGHIJKLMNOPQ", "long"}, {"ABCDEFGHIJKLMN", "short"}}));
    FileDef* l = lib("TOOLS.LIF", {"ABCDEFGHIJKLMN", "ABCDEFGHIJKLMNOPQ"});
    int h = s_open_in(project, *disk, copy_of(*l), -1, seen);
    EXPECT_EQ(member_facts(*l->members)->stored_size, 5u);
    EXPECT_EQ(member_facts(*l->members->next)->stored_size, 4u);
    EXPECT_STREQ(file_out_name(*l->members->next), "ABCDEFGHIJKLMNOPQ");
    best_effort(dos_close(h));
}

TEST_F(Library, APlainFileTakesItsLengthAndDateFromTheDisk) {
    a.write("README.TXT", "hello world");
    FileDef* f = new_file("README.TXT");
    f->size = 12288; // what @SIZE said
    FileCopy& copy = copy_of(*f);
    int h = s_open_in(project, *disk, copy, -1, seen);
    EXPECT_EQ(copy.size, 11u);
    EXPECT_EQ(copy.stored_size, 11u);
    EXPECT_EQ(copy.offset, 0u);
    EXPECT_EQ(copy.ftime, static_cast<uint32_t>(dos_get_ftime(h)));
    EXPECT_NE(copy.ftime, 0u);
    EXPECT_EQ(read_stored(h, copy), "hello world");
    best_effort(dos_close(h));
}

TEST_F(Library, ACompressedPlainFileIsALibraryOfItself) {
    Member m{"X.EXE", "stream", 2, 0x01020304, 40, 0x1111, 0x2222};
    for (const std::string& tail : {std::string(), std::string(64, '\x1A')}) {
        a.write("X.EXE", library({m}) + tail);
        FileDef* f = new_file("X.EXE", KIND_PLAIN, "X.EXE");
        f->flags |= FILE_DECOMPRESS;
        f->next = new_file("X.EXE"); // the next entry of the disk takes no part
        FileCopy& copy = copy_of(*f);
        int h = s_open_in(project, *disk, copy, -1, seen);
        EXPECT_EQ(copy.offset, 54u);
        EXPECT_EQ(copy.size, 40u);
        EXPECT_EQ(copy.crc, 0x2222);
        EXPECT_EQ(f->size, 0u); // the plan's entry keeps what the script said
        EXPECT_EQ(read_stored(h, copy), "stream");
        best_effort(dos_close(h));
    }
    a.write("X.EXE", library({{"OTHER.EXE", "stream", 2}}));
    FileDef* f = new_file("X.EXE", KIND_PLAIN, "X.EXE");
    f->flags |= FILE_DECOMPRESS;
    auto o = run([&] { best_effort(s_open_in(project, *disk, copy_of(*f), -1, seen)); });
    EXPECT_TRUE(shows(o.stop_screen, "File \"X.EXE\" expected but not found in library: A:\\X.EXE"))
        << o.stop_screen;
}

TEST_F(Library, AMissingSourceAsksRetryAfterTheDiskCheck) {
    op.on_wait = [this](pc::Machine& m, const std::string&) {
        a.write("LATE.TXT", "here now");
        engine_test::Operator::type(m, "R");
    };
    FileCopy& copy = copy_of(*new_file("LATE.TXT"));
    int h = -1;
    auto o = run([&] { h = s_open_in(project, *disk, copy, -1, seen); });
    ASSERT_TRUE(o.returned) << o.stop_screen;
    ASSERT_EQ(op.screens.size(), 1u);
    EXPECT_TRUE(shows(op.screens[0], "Unable to open input file: A:\\LATE.TXT")) << op.screens[0];
    EXPECT_EQ(copy.stored_size, 8u);
    best_effort(dos_close(h));
}

TEST_F(Library, TheDistributionDiskIsCheckedBeforeTheSourceIsOpened) {
    a.write("DISK.ID", disk_id("Demo", "1.0", "Disk 2"));
    a.write("README.TXT", "x");
    FileDef* f = new_file("README.TXT");
    auto o = run([&] { best_effort(s_open_in(project, *disk, copy_of(*f), -1, seen)); });
    EXPECT_TRUE(shows(o.stop_screen, "Please place the Master Distribution Disk labeled"))
        << o.stop_screen;
}

TEST_F(Library, AnEntryOfNoKnownKindIsADiagnosticError) {
    a.write("README.TXT", "x");
    FileDef* f = new_file("README.TXT");
    f->flags |= FILE_KIND;
    auto o = run([&] { best_effort(s_open_in(project, *disk, copy_of(*f), -1, seen)); });
    EXPECT_TRUE(shows(o.stop_screen, "Diagnostic error: s_open_in 1")) << o.stop_screen;
}

} // namespace
