// Disk blocks and file entries read from script text into the plan.
#include "install/passes/entries.h"
#include "install/script/script_test_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixture that reads a disk block from text and returns its DiskDef. It starts as a user with no
// groups or options and a fixed output disk D; tests that need something else change the project
// before they call disk().
class ScriptEntries : public ScriptFixture {
  protected:
    ScriptEntries() {
        project.in_drive = 'A';
        project.out_drive = 'D';
        project.subdir = plan_strdup("\\OMB\\", "test");
        project.name = plan_strdup("Demo", "test");
        // Large enough for each size class to apply, as the highest needs 30000 x 1024 = 30720000
        // bytes.
        project.disk_size = 0x7FFFFFFF;
    }

    // Reads "@DEFINEDISK ..." and returns the new disk.
    DiskDef* disk(const std::string& script) {
        open(script);
        // get_disk expects the reader to stand after @DEFINEDISK, so the keyword is taken here
        // first.
        EXPECT_EQ(get_token(reader), TK_DEFINEDISK);
        get_disk(in, parser);
        // get_disk appends, so the new disk is the last in the list even when a test reads
        // several.
        DiskDef* d = project.disks;
        while (d && d->next)
            d = d->next;
        return d;
    }

    // One parser serves all disk() calls of a test, so a label still waiting after one block would
    // reach the next.
    DiskParser parser{};

    void choose_groups(const char* groups) { project.groups = plan_strdup(groups, "test"); }
    void choose_option(uint16_t value) {
        auto* node = plan_new<OptionNode>("test");
        node->value = value;
        PlanRef<OptionNode>* tail = &project.options;
        while (*tail)
            tail = &(*tail)->next;
        *tail = node;
    }

    // Follows `next` only, so the members of a library are not listed.
    static std::vector<std::string> names(const FileDef* f) {
        std::vector<std::string> out;
        for (; f; f = f->next)
            out.push_back(file_out_name(*f));
        return out;
    }
};

// Several specifications may apply, and the last that does sets the name. With 730112 bytes (713 x
// 1024) both @OUT720K, which needs 710, and @OUT512K apply, so LOW.EXE wins although its class is
// smaller. When none applies, the entry keeps its source name.
TEST_F(ScriptEntries, SizeClassesOfTheOutputDisk) {
    struct Case {
        uint32_t disk_size;
        const char* script;
        const char* out_name;
    };
    const Case cases[] = {
        {1213952, "@OUT360K SMALL.EXE @OUT1M LARGE.EXE", "LARGE.EXE"},
        {362496, "@OUT360K SMALL.EXE @OUT1M LARGE.EXE", "SMALL.EXE"},
        {1457664, "@OUT1440K BIG.EXE", "PROG.EXE"}, // 1430 x 1024 is more
        {1464320, "@OUT1440K BIG.EXE", "BIG.EXE"},
        {730112, "@OUT720K MID.EXE @OUT512K LOW.EXE", "LOW.EXE"},
    };
    for (const Case& k : cases) {
        project.disks = nullptr;
        project.disk_size = k.disk_size;
        DiskDef* d = disk(std::string("@DEFINEDISK @LABEL = \"Disk 1\"\n@FILE PROG.EXE ") +
                          k.script + "\n@ENDDISK\n");
        ASSERT_NE(d->files, nullptr);
        EXPECT_STREQ(file_out_name(*d->files), k.out_name) << k.disk_size << " " << k.script;
    }
}

TEST_F(ScriptEntries, OutputNames) {
    struct Case {
        const char* source;
        const char* spec;
        const char* out_name;
        bool absolute;
    };
    const Case cases[] = {
        {"SUB\\README.TXT", "\\DIR\\*.*", "D:\\DIR\\README.TXT", true},
        {"README.TXT", "prog\\\\x.exe", "PROG\\X.EXE", false},
        {"DATA.DAT", "*.BAK", "DATA.BAK", false},
        {"A.B", "@@name", "@NAME", false},
    };
    for (const Case& k : cases) {
        project.disks = nullptr;
        DiskDef* d = disk(std::string("@DEFINEDISK @LABEL = \"D\" @FILE ") + k.source + " @OUT " +
                          k.spec + " @ENDDISK");
        ASSERT_NE(d->files, nullptr) << k.spec;
        EXPECT_STREQ(file_out_name(*d->files), k.out_name) << k.spec;
        EXPECT_EQ((d->files->flags & FILE_ABSOLUTE) != 0, k.absolute) << k.spec;
    }
}

// Reads the same kind of label twice, first for a fixed disk, where it is read past and only the
// name remains, then for a floppy, where it is kept.
TEST_F(ScriptEntries, WorkingDiskLabelsCountOnlyOnFloppies) {
    DiskDef* d = disk("@DEFINEDISK @LABEL = \"D\" @FILE A.EXE @OUT \"Work 1\":A.EXE @ENDDISK");
    EXPECT_EQ(d->files->out_label, nullptr);
    EXPECT_STREQ(file_out_name(*d->files), "A.EXE");

    project.flags |= PROJECT_REMOVABLE;
    // At 354 x 1024 bytes @OUT360K applies but @OUT1M does not, so B.EXE meets a skipped
    // specification before an applied one.
    project.disk_size = 362496;
    d = disk("@DEFINEDISK @LABEL = \"D\"\n"
             "@FILE A.EXE @OUT \"Work 1\":A.EXE\n"
             "@FILE B.EXE @OUT1M \"Work 2\":B.EXE @OUT360K B.EXE\n"
             "@FILE C.EXE @GROUP Q @OUT \"Work 3\":C.EXE\n"
             "@FILE D.EXE @OUT D.EXE\n"
             "@ENDDISK");
    // C.EXE is dropped because the user has no groups, so three entries remain, and D.EXE shows
    // the label that C.EXE brought.
    std::vector<std::string> labels;
    for (FileDef* f = d->files; f; f = f->next)
        labels.push_back(f->out_label ? f->out_label : "-");
    // The skipped @OUT1M passes its label on; the dropped entry passes its own.
    EXPECT_EQ(labels, (std::vector<std::string>{"Work 1", "Work 2", "Work 3"}));
}

TEST_F(ScriptEntries, SelectionByGroupsAndOptions) {
    struct Case {
        const char* groups;
        std::vector<uint16_t> options;
        std::vector<std::string> selected;
    };
    // 65539 is 65536 + 3, so in the 16-bit comparison option 3 selects OPT.EXE. The lower-case
    // `ab` checks that group letters are raised before they are compared.
    const std::string script = "@DEFINEDISK @LABEL = \"D\"\n"
                               "@FILE ALL.EXE\n"
                               "@FILE AB.EXE @GROUP ab\n"
                               "@FILE ABOPT.EXE @GROUP AB @OPTION 3\n"
                               "@FILE OPT.EXE @OPTION 65539\n"
                               "@ENDDISK";
    // The user in group C with option 3 gets OPT.EXE but not ABOPT.EXE, which needs a shared group
    // letter as well as the option. The user without groups or options gets only the entry without
    // conditions.
    const Case cases[] = {
        {"B", {}, {"ALL.EXE", "AB.EXE"}},
        {"B", {3}, {"ALL.EXE", "AB.EXE", "ABOPT.EXE", "OPT.EXE"}},
        {"C", {3}, {"ALL.EXE", "OPT.EXE"}},
        {nullptr, {}, {"ALL.EXE"}},
    };
    for (const Case& k : cases) {
        project.disks = nullptr;
        project.groups = k.groups ? plan_strdup(k.groups, "test") : nullptr;
        project.options = nullptr;
        for (uint16_t o : k.options)
            choose_option(o);
        EXPECT_EQ(names(disk(script)->files), k.selected) << (k.groups ? k.groups : "none");
    }
}

// Checks both chains: files and libraries follow each other on the disk, while members hang below
// their library.
TEST_F(ScriptEntries, LibrariesAndTheirMembers) {
    choose_groups("A");
    DiskDef* d = disk("@DEFINEDISK @LABEL = \"D\"\n"
                      "@FILE FIRST.EXE\n"
                      "@BEGINLIB b:\\sub\\pack\n"
                      "  @FILE ONE.DAT @CRC 123 @DECOMPRESS\n"
                      "  @FILE TWO.DAT @GROUP A\n"
                      "@ENDLIB\n"
                      "@BEGINLIB B:EMPTY.PAK\n"
                      "  @FILE NONE.DAT @GROUP Z\n"
                      "@ENDLIB\n"
                      "@FILE LAST.EXE\n"
                      "@ENDDISK");
    std::vector<std::string> list;
    for (FileDef* f = d->files; f; f = f->next)
        list.push_back(file_name(*f));
    // The drive is gone from both library names, and only the one without an extension got LIF.
    // LAST.EXE comes after EMPTY.PAK because @ENDLIB sets the chain back to the library.
    EXPECT_EQ(list,
              (std::vector<std::string>{"FIRST.EXE", "\\SUB\\PACK.LIF", "EMPTY.PAK", "LAST.EXE"}));
    FileDef* pack = d->files->next;
    EXPECT_EQ(file_kind(*pack), KIND_LIBRARY);
    EXPECT_TRUE(pack->flags & FILE_CHECK_CRC);
    ASSERT_NE(pack->members, nullptr);
    EXPECT_STREQ(file_name(*pack->members), "ONE.DAT");
    EXPECT_EQ(file_kind(*pack->members), KIND_MEMBER);
    EXPECT_EQ(pack->members->crc, 0); // members take theirs from the library
    // @DECOMPRESS is accepted on a member but leaves no flag.
    EXPECT_FALSE(pack->members->flags & FILE_DECOMPRESS);
    EXPECT_STREQ(file_name(*pack->members->next), "TWO.DAT");
    EXPECT_EQ(pack->next->members, nullptr); // no member selected: kept empty
}

TEST_F(ScriptEntries, EntryFields) {
    DiskDef* d = disk("@DEFINEDISK @LABEL = \"Disk @NAME\"\n"
                      "@FILE x.exe @SIZE 12K @CRC 4660 @DECOMPRESS @APPENDTO LOG.TXT\n"
                      "@FILE y.exe @OUTABS @OUTDRIVE:\\TOOLS\\Y.EXE @OVERWRITE @SETMACRO = \"m\"\n"
                      "@ENDDISK");
    FileDef* x = d->files;
    // The K suffix multiplies by 1024: 12 x 1024 = 12288.
    EXPECT_EQ(x->size, 12288u);
    EXPECT_EQ(x->crc, 4660);
    EXPECT_EQ(x->flags & (FILE_CHECK_CRC | FILE_DECOMPRESS | FILE_APPEND),
              FILE_CHECK_CRC | FILE_DECOMPRESS | FILE_APPEND);
    // @APPENDTO applies at any disk size and reads its name as @OUT does, besides setting the
    // append flag.
    EXPECT_STREQ(file_out_name(*x), "LOG.TXT");
    FileDef* y = x->next;
    // @OUTDRIVE was replaced by the project's drive D before the path was read.
    EXPECT_STREQ(file_out_name(*y), "D:\\TOOLS\\Y.EXE");
    EXPECT_TRUE(y->flags & FILE_ABSOLUTE);
}

TEST_F(ScriptEntries, Errors) {
    struct Case {
        const char* script;
        const char* message;
    };
    // The cases cover both levels: @ENDDISK inside a library is handed back by get_file and
    // refused by get_disk, while @NAME is refused once inside an output name and once among the
    // entry's keywords.
    const Case cases[] = {
        {"@DEFINEDISK @LABEL = \"D\" @BEGINLIB P.LIB @FILE A @ENDDISK", "\"@ENDLIB\" expected"},
        {"@DEFINEDISK @FILE A @ENDDISK", "\"@LABEL\" expected"},
        {"@DEFINEDISK @LABEL = \"D\" @ENDLIB", "\"@ENDLIB\" was not expected"},
        {"@DEFINEDISK @LABEL = \"D\" @BEGINLIB P @BEGINLIB Q", "\"@BEGINLIB\" was not expected"},
        {"@DEFINEDISK @LABEL = \"D\" @FILE A @SIZE 0", "\"a file size\" expected"},
        {"@DEFINEDISK @LABEL = \"D\" @FILE A @CRC 0", "\"CRC number\" expected"},
        {"@DEFINEDISK @LABEL = \"D\" @FILE A @OUTABS X.EXE", "\"output path\" expected"},
        {"@DEFINEDISK @LABEL = \"D\" @FILE A @OUT @NAME", "\"@NAME\" was not expected"},
        {"@DEFINEDISK @LABEL = \"D\" @FILE A @NAME", "\"@NAME\" was not expected"},
        {"@DEFINEDISK @LABEL = \"D\" @BEGINLIB", "\"a library filename\" expected"},
    };
    for (const Case& k : cases) {
        // The reading runs inside error_screen, which gives back the text shown, so one test can
        // go through many fatal errors.
        std::string screen = error_screen([&] { disk(k.script); });
        EXPECT_NE(screen.find(k.message), std::string::npos) << k.script << "\n" << screen;
    }
    std::string screen = error_screen([&] {
        // One character over the limit: the 500th X still fits, and adding the 501st makes 500 + 1
        // > 500.
        disk("@DEFINEDISK @LABEL = \"D\" @FILE A @OUT " + std::string(501, 'X') + " @ENDDISK");
    });
    EXPECT_NE(screen.find("String to long: parse_out"), std::string::npos);
}

} // namespace
