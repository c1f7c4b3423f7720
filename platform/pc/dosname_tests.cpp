// DOS's rules for names, from the table the DOSBox comparison reads too.
#include "install/dos.h"
#include "platform/pc/dosname.h"
#include "platform/pc/machine.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

// Checks DOS's name rules at two levels: whole paths through the dos_ calls on a machine whose C:
// is a temporary folder, and single components through dos_name_part. The table's lines become
// NameCase records, each path is created on its own machine, and the files then found on the host
// are compared with the expected result. A machine must be bound before the dos_ calls and unbound
// before it goes out of scope.
struct NameCase {
    std::string path, result;
    bool make_folders = true;
};

std::vector<NameCase> name_table() {
    std::ifstream in(DOS_NAMES_TABLE);
    std::vector<NameCase> cases;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t tab = line.find('\t');
        size_t second = line.find('\t', tab + 1);
        // With no second tab, `second` is npos and the length comes out huge, which substr cuts to
        // the rest of the line.
        NameCase c{line.substr(0, tab), line.substr(tab + 1, second - tab - 1)};
        c.make_folders = second == std::string::npos || line.substr(second + 1) != "unmade";
        cases.push_back(c);
    }
    return cases;
}

// The files below `root`, as DOS paths relative to it.
std::set<std::string> files_below(const std::filesystem::path& root) {
    std::set<std::string> found;
    // Folders are left out, so those made for a case don't count as its result.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file()) {
            std::string name = e.path().lexically_relative(root).string();
            for (char& c : name)
                if (c == '/')
                    c = '\\';
            found.insert(name);
        }
    return found;
}

TEST(PcNames, EachPathOfTheTableIsWrittenAsDosWritesIt) {
    const std::vector<NameCase> cases = name_table();
    // A table that could not be opened gives no cases, and the loop below would then pass without
    // testing anything.
    ASSERT_GT(cases.size(), 20u);
    for (const NameCase& k : cases) {
        // A fresh folder for each case keeps one case's files out of the next one's listing.
        TempDir c;
        std::filesystem::create_directories(c.path() / "PROD");
        pc::Machine machine(pc::default_profile());
        machine.map_fixed('C', c.str());
        machine.set_start("C:\\");
        pc::bind(&machine);
        std::string path = "C:\\PROD\\" + k.path;
        // The search starts at 8, just past "C:\PROD\". For A\B.TXT it finds the separator at 9
        // and makes C:\PROD\A. A refused folder is not an error here, since the create below
        // decides the case.
        if (k.make_folders)
            for (size_t at = path.find('\\', 8); at != std::string::npos;
                 at = path.find('\\', at + 1))
                best_effort(dos_mkdir(path.substr(0, at).c_str()));
        int h = dos_create(path.c_str(), DOS_BINARY);
        if (h >= 0) {
            EXPECT_EQ(dos_write(h, "x", 1), 1) << k.path;
            best_effort(dos_close(h));
        }
        // The machine dies at the end of this pass, so the binding must not outlive it.
        pc::bind(nullptr);
        std::set<std::string> files = files_below(c.path() / "PROD");
        if (k.result == "refused") {
            EXPECT_LT(h, 0) << k.path;
            EXPECT_TRUE(files.empty()) << k.path;
        } else if (k.result == "device") {
            EXPECT_GE(h, 0) << k.path;
            // A device name opens in any existing folder but must leave no file on the host.
            EXPECT_TRUE(files.empty()) << k.path;
        } else {
            EXPECT_GE(h, 0) << k.path;
            // Comparing the whole set catches a stray second file as well as a wrong name.
            EXPECT_EQ(files, std::set<std::string>{k.result}) << k.path;
        }
    }
}

// What a look-up finds follows the same rules: an over-long extension is cut
// before the look-up, and a path of no name finds nothing.
TEST(PcNames, LookupsCutNamesAsCreationDoes) {
    TempDir c;
    c.write("INSTALL.DAT", "x");
    pc::Machine machine(pc::default_profile());
    machine.map_fixed('C', c.str());
    machine.set_start("C:\\");
    pc::bind(&machine);
    EXPECT_EQ(dos_access("C:\\INSTALL.DATX"), 1);
    EXPECT_EQ(dos_access("C:\\INSTALL.DAT   "), 1);
    // With nothing after the drive, resolve() fails before any folder is searched, here and for
    // "C:".
    EXPECT_EQ(dos_access(""), 0);
    EXPECT_EQ(dos_access("C:"), 0);
    EXPECT_EQ(dos_access("C:\\INST\x01.DAT"), 0);
    pc::bind(nullptr);
}

// The cut comes before the blanks are dropped: "ABCDEFG X" becomes "ABCDEFG " at 8 characters,
// then "ABCDEFG".
TEST(PcNames, OneComponent) {
    struct Case {
        const char* part;
        const char* kept; // none: refused
    } cases[] = {
        {"ABCDEFGHIJ.KLMNO", "ABCDEFGH.KLM"},
        {"Mixed.Txt", "Mixed.Txt"},
        {"A B.C D", "A B.C D"},
        {"ABCDEFG X.Y", "ABCDEFG.Y"},
        {"NAME.", "NAME"},
        {"A.B.", nullptr},
        {"\x7F"
         "A",
         "\x7F"
         "A"},
        {"TAB\t", nullptr},
        {"   ", nullptr},
    };
    for (const Case& k : cases) {
        std::string out;
        bool kept = pc::dos_name_part(k.part, out);
        EXPECT_EQ(kept, k.kept != nullptr) << k.part;
        // The check above doesn't stop the test, so a null `kept` must be kept out of the string
        // comparison.
        if (kept && k.kept) {
            EXPECT_EQ(out, k.kept) << k.part;
        }
    }
}

} // namespace
