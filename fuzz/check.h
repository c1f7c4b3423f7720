// What a fuzz target does when a property it checks does not hold: says which
// and aborts, which libFuzzer and the corpus replay both report as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void check(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", property);
        std::abort();
    }
}

} // namespace fuzz
