// Golden files: the expected output of a test kept beside it as data.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

// Compares `actual` with the file `directory`/`name`; with the environment
// variable OMBREL_UPDATE_GOLDEN set, the file is written instead.
inline void expect_golden(const std::string& directory, const std::string& name,
                          const std::string& actual) {
    std::string path = directory + "/" + name;
    if (std::getenv("OMBREL_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing golden file " << path;
    std::string expected((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(actual, expected) << "golden file " << name;
}

} // namespace testing_support
