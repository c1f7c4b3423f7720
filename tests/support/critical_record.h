// What the PC model's critical-error handler was last called with, for the
// tests of the model's file calls: install record_critical as the handler and
// read critical_record after the call.
#pragma once

#include <cstdint>

namespace testing_support {

struct CriticalRecord {
    int calls = 0;
    uint16_t ax = 0;
    uint16_t di = 0;
};
inline CriticalRecord critical_record;

inline void record_critical(uint16_t ax, uint16_t di) {
    ++critical_record.calls;
    critical_record.ax = ax;
    critical_record.di = di;
}

} // namespace testing_support
