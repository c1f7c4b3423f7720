// snprintf and its relatives on stb's formatter. No floating point: the programs print none.
#include <cstdarg>
#include <cstddef>

#define STB_SPRINTF_IMPLEMENTATION
#define STB_SPRINTF_NOFLOAT
#define STB_SPRINTF_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_sprintf.h>
#pragma GCC diagnostic pop

extern "C" {

// As C99 has it: the length the whole text needs, whatever `size` allowed.
int vsnprintf(char* buffer, std::size_t size, const char* format, va_list args) {
    int count = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    // stb writes the terminator before the buffer when given a zero size.
    return stbsp_vsnprintf(count ? buffer : nullptr, count, format, args);
}

int snprintf(char* buffer, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

int vsprintf(char* buffer, const char* format, va_list args) {
    return stbsp_vsprintf(buffer, format, args);
}

int sprintf(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = stbsp_vsprintf(buffer, format, args);
    va_end(args);
    return n;
}

} // extern "C"
