// The copy buffer's size rule.
#include "install/engine/copy_buffer.h"

#include <gtest/gtest.h>

namespace {

TEST(CopyBuffer, SizeFromTheFreeMemory) {
    struct Case {
        uint32_t free, size;
    };
    // 45000 keeps back a tenth, 4500; 69000 keeps back the full 5000 and lands exactly on the
    // 64,000 limit.
    const Case cases[] = {{40000, 36000}, {600000, 64000}, {45000, 40500}, {69000, 64000}, {0, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(copy_buffer_size(k.free), k.size) << k.free;
}

} // namespace
