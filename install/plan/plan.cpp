#include "install/plan/plan.h"

#include <cstring>
#include <type_traits>

// The pending copies of the install pass are byte copies of the record.
static_assert(std::is_trivially_copyable_v<FileDef>);

char* plan_strdup(const char* text, const char* caller) {
    size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(s_calloc(1, length + 1, caller));
    std::memcpy(copy, text, length);
    return copy;
}
