// Library entries of the compile pass, opened by the engine.
#include "install/engine/engine_test_fixture.h"
#include "install/engine/library.h"
#include "install/passes/entries.h"

#include <gtest/gtest.h>

namespace {

using engine_test::library;

class LibraryEntries : public engine_test::EngineFixture {
  protected:
    LibraryEntries() { a.write("DISK.ID", disk_id("Demo", "1.0", "Disk 1")); }
};

// The compile pass names a library without an extension ".LIF"; the engine
// opens it by that name, in a directory of the disk too.
TEST_F(LibraryEntries, ALibraryNamedByTheScriptIsOpenedByItsLifName) {
    project.groups = plan_strdup("A", "test");
    open("@DEFINEDISK @LABEL = \"Disk 1\"\n"
         "@BEGINLIB TOOLS @FILE ONE.DAT @ENDLIB\n"
         "@BEGINLIB SUB\\PACK @FILE TWO.DAT @ENDLIB\n"
         "@ENDDISK");
    ASSERT_EQ(get_token(reader), TK_DEFINEDISK);
    DiskParser parser{};
    get_disk(in, parser);
    a.write("TOOLS.LIF", library({{"ONE.DAT", "one"}}));
    a.write("SUB/PACK.LIF", library({{"TWO.DAT", "two"}}));
    for (FileDef* l = project.disks->files; l; l = l->next) {
        int h = -1;
        MasterSeen seen{};
        auto o = run([&] { h = s_open_in(project, *project.disks, copy_of(*l), -1, seen); });
        ASSERT_TRUE(o.returned) << file_name(*l) << o.stop_screen;
        EXPECT_EQ(member_facts(*l->members)->offset, 54u) << file_name(*l);
        best_effort(dos_close(h));
    }
    EXPECT_STREQ(file_name(*project.disks->files), "TOOLS.LIF");
}

} // namespace
