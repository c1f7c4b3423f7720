// The C library routines the DOS programs call: memory and string functions, character
// classes, strtol and sscanf. The C headers are not included: their declarations belong to the
// workstation's library, and only the C names and calling conventions matter here.
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

using std::size_t;

extern "C" {

// Supplies the C run-time routines a DOS program links against, in portable loops apart from the
// block copies and fills, which use the processor's string instructions. Those instructions count
// upwards only while the direction flag is clear, so every routine must leave it clear. The
// character tests know ASCII only and serve the case-blind comparisons and the number parsers. The
// strtol family and sscanf share one digit reader and add their own whitespace, sign and range
// handling. The 64-bit division helpers all go through one unsigned divide, the signed ones adding
// signs afterwards. No state is kept between calls.
void* memcpy(void* dst, const void* src, size_t n) {
    // The instruction advances its registers, so it works on a copy and dst stays intact for the
    // return value.
    void* d = dst;
    asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    auto* s = static_cast<const unsigned char*>(src);
    // An upward copy is also right when the destination lies below an overlapping source, because
    // each byte is read before it is overwritten; this relies on memcpy moving ascending single
    // bytes. A zero n always takes this branch, so n - 1 below cannot wrap.
    if (d <= s || d >= s + n)
        return memcpy(dst, src, n);
    // The destination overlaps the source from above: copy backwards and put the direction
    // flag back, as all other code expects it clear.
    d += n - 1;
    // Starting from the last byte saves the overlap: moving 4 bytes from 100 to 102 writes 105
    // from 103 first, before 103 is overwritten.
    s += n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return dst;
}

void* memset(void* dst, int value, size_t n) {
    void* d = dst;
    // Only the low byte of value is stored, since stosb writes AL.
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
    return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
    auto* p = static_cast<const unsigned char*>(a);
    auto* q = static_cast<const unsigned char*>(b);
    // Bytes compare as unsigned, so 0x80 sorts above 0x7F.
    for (; n; --n, ++p, ++q)
        if (*p != *q)
            return *p - *q;
    return 0;
}

void* memchr(const void* s, int c, size_t n) {
    auto* p = static_cast<const unsigned char*>(s);
    for (; n; --n, ++p)
        if (*p == static_cast<unsigned char>(c))
            return const_cast<unsigned char*>(p);
    return nullptr;
}

size_t strlen(const char* s) {
    const char* p = s;
    while (*p)
        ++p;
    return static_cast<size_t>(p - s);
}

char* strcpy(char* dst, const char* src) {
    char* d = dst;
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

char* strncpy(char* dst, const char* src, size_t n) {
    size_t i = 0;
    // A source of n or more characters leaves the result without a terminator; a shorter one is
    // padded with zeros up to n.
    for (; i < n && src[i]; ++i)
        dst[i] = src[i];
    for (; i < n; ++i)
        dst[i] = 0;
    return dst;
}

char* strcat(char* dst, const char* src) {
    strcpy(dst + strlen(dst), src);
    return dst;
}

char* strchr(const char* s, int c) {
    for (;; ++s) {
        // The match is tested before the end, so searching for 0 returns the terminator's address.
        if (*s == static_cast<char>(c))
            return const_cast<char*>(s);
        if (!*s)
            return nullptr;
    }
}

char* strrchr(const char* s, int c) {
    const char* found = nullptr;
    for (;; ++s) {
        if (*s == static_cast<char>(c))
            found = s;
        // The terminator has already been compared by now, so searching for 0 finds it here too.
        if (!*s)
            return const_cast<char*>(found);
    }
}

int strcmp(const char* a, const char* b) {
    // Testing *a alone is enough: if b ends first, the characters differ and the loop stops.
    for (; *a && *a == *b; ++a, ++b) {
    }
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

int strncmp(const char* a, const char* b, size_t n) {
    for (; n; --n, ++a, ++b) {
        if (*a != *b)
            return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
        // Both strings end here together, so nothing past their terminators is read.
        if (!*a)
            return 0;
    }
    return 0;
}

int toupper(int c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}
int tolower(int c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}
int isdigit(int c) {
    return c >= '0' && c <= '9';
}
int isxdigit(int c) {
    return isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int isupper(int c) {
    return c >= 'A' && c <= 'Z';
}
int islower(int c) {
    return c >= 'a' && c <= 'z';
}
int isalpha(int c) {
    return isupper(c) || islower(c);
}
int isalnum(int c) {
    return isalpha(c) || isdigit(c);
}
int isspace(int c) {
    // The range from tab to carriage return covers codes 9 to 13, including vertical tab and form
    // feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}
int isprint(int c) {
    return c >= 0x20 && c < 0x7F;
}

int strcasecmp(const char* a, const char* b) {
    for (; *a && toupper(*a) == toupper(*b); ++a, ++b) {
    }
    return toupper(static_cast<unsigned char>(*a)) - toupper(static_cast<unsigned char>(*b));
}

int strncasecmp(const char* a, const char* b, size_t n) {
    for (; n; --n, ++a, ++b) {
        int d = toupper(static_cast<unsigned char>(*a)) - toupper(static_cast<unsigned char>(*b));
        // With d zero, an ended a means b has ended as well.
        if (d || !*a)
            return d;
    }
    return 0;
}

} // extern "C"

namespace {

int digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    // Larger than any base up to 36, so a single comparison with the base rejects non-digits too.
    return 99;
}

// Reads an unsigned number in `base` (0: by prefix, as C does) from at most `width` characters
// of `s`, after an optional sign; sets *end past it (or to `s` when there is none).
unsigned long long read_number(const char* s, int base, size_t width, const char** end,
                               bool* negative) {
    const char* p = s;
    // A width of 0 means no limit. The sign and the 0x prefix count towards the width.
    const char* limit = width ? s + width : nullptr;
    auto room = [&] { return !limit || p < limit; };
    *negative = false;
    if (room() && (*p == '+' || *p == '-'))
        *negative = *p++ == '-';
    // The prefix counts only when a hex digit follows it: "0xg" reads as the number 0 and stops at
    // the x.
    bool hex_prefix = room() && *p == '0' && (!limit || p + 1 < limit) &&
                      (p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16;
    if ((base == 0 || base == 16) && hex_prefix) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        // The leading 0 is not skipped, so a lone "0" still has a digit to convert.
        base = room() && *p == '0' ? 8 : 10;
    }
    unsigned long long value = 0;
    // Remembered to tell whether any digit was read. A sign without digits puts the end back at s,
    // before the sign.
    const char* digits = p;
    while (room() && digit_value(*p) < base)
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit_value(*p++));
    *end = p == digits ? s : p;
    return value;
}

} // namespace

extern "C" {

long strtol(const char* s, char** end, int base) {
    const char* p = s;
    while (isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    const char* stop = nullptr;
    unsigned long long value = read_number(p, base, 0, &stop, &negative);
    // Without a number the end goes back to the original s, not to the point after the whitespace.
    if (end)
        *end = const_cast<char*>(stop == p ? s : stop);
    // The negative range reaches one further: with a 32-bit long, 2147483648 after a minus sign is
    // still accepted and becomes LONG_MIN.
    if (negative)
        return value > static_cast<unsigned long long>(LONG_MAX) + 1 ? LONG_MIN
                                                                     : static_cast<long>(-value);
    return value > LONG_MAX ? LONG_MAX : static_cast<long>(value);
}

unsigned long strtoul(const char* s, char** end, int base) {
    const char* p = s;
    while (isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    const char* stop = nullptr;
    unsigned long long value = read_number(p, base, 0, &stop, &negative);
    if (end)
        *end = const_cast<char*>(stop == p ? s : stop);
    if (value > ULONG_MAX)
        return ULONG_MAX;
    // A minus sign negates modulo the type's range, so "-1" gives ULONG_MAX.
    return negative ? -static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
}

// The conversions d, i, u, x, X, o, s, c and n with widths, the h, hh and l sizes and the
// assignment-suppressing *.
int vsscanf(const char* input, const char* format, va_list args) {
    const char* in = input;
    int assigned = 0;
    bool converted = false;
    while (*format) {
        if (isspace(static_cast<unsigned char>(*format))) {
            // Whitespace in the format matches any run of it in the input, including none.
            while (isspace(static_cast<unsigned char>(*in)))
                ++in;
            ++format;
            continue;
        }
        // For %% the first percent sign is skipped and the second is matched like ordinary text.
        if (*format != '%' || format[1] == '%') {
            if (*format == '%')
                ++format;
            if (*in != *format)
                break;
            ++in;
            ++format;
            continue;
        }
        ++format;
        bool suppress = *format == '*';
        if (suppress)
            ++format;
        size_t width = 0;
        while (isdigit(static_cast<unsigned char>(*format)))
            width = width * 10 + static_cast<size_t>(*format++ - '0');
        int size = 0; // -2 hh, -1 h, 1 l
        // The letters add up: hh gives -2, h gives -1 and l gives 1.
        while (*format == 'h' || *format == 'l')
            size += *format++ == 'h' ? -1 : 1;
        char conversion = *format++;
        // Handled before the end-of-input test, so it also works once the input is used up. It
        // consumes nothing and is not counted as an assignment.
        if (conversion == 'n') {
            if (!suppress)
                *va_arg(args, int*) = static_cast<int>(in - input);
            continue;
        }
        // The c conversion takes whitespace as data; the others skip it first.
        if (conversion != 'c')
            while (isspace(static_cast<unsigned char>(*in)))
                ++in;
        // Input that ends before the first conversion gives -1; later it gives the count so far. A
        // suppressed conversion counts as done here although it assigns nothing.
        if (!*in)
            return converted ? assigned : -1;
        if (conversion == 's' || conversion == 'c') {
            size_t count = width ? width : conversion == 'c' ? 1 : SIZE_MAX;
            char* out = suppress ? nullptr : va_arg(args, char*);
            size_t n = 0;
            while (n < count && in[n] && (conversion == 'c' || !isspace(in[n]))) {
                if (out)
                    out[n] = in[n];
                ++n;
            }
            // c needs its full count of characters and gets no terminator; s accepts fewer and is
            // terminated.
            if (conversion == 'c' && n < count)
                break;
            if (out && conversion == 's')
                out[n] = 0;
            in += n;
        } else {
            int base = conversion == 'x' || conversion == 'X' ? 16
                       : conversion == 'o'                    ? 8
                       : conversion == 'i'                    ? 0
                                                              : 10;
            // Base 10 is also the fallback for unknown letters, so anything but d and u ends the
            // scan here.
            if (base == 10 && conversion != 'd' && conversion != 'u')
                break;
            bool negative = false;
            const char* stop = nullptr;
            unsigned long long value = read_number(in, base, width, &stop, &negative);
            if (stop == in)
                break;
            in = stop;
            unsigned long result = static_cast<unsigned long>(value);
            // Negating the unsigned value yields the two's complement pattern, so one set of
            // unsigned stores serves signed targets too: -5 is stored as 0xFFFFFFFB in 32 bits.
            if (negative)
                result = -result;
            if (!suppress) {
                if (size >= 1)
                    *va_arg(args, unsigned long*) = result;
                else if (size == -1)
                    *va_arg(args, unsigned short*) = static_cast<unsigned short>(result);
                else if (size <= -2)
                    *va_arg(args, unsigned char*) = static_cast<unsigned char>(result);
                else
                    *va_arg(args, unsigned*) = static_cast<unsigned>(result);
            }
        }
        converted = true;
        if (!suppress)
            ++assigned;
    }
    return assigned;
}

int sscanf(const char* input, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsscanf(input, format, args);
    va_end(args);
    return n;
}

// The name the workstation's headers give sscanf in C++.
int __isoc99_sscanf(const char* input, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsscanf(input, format, args);
    va_end(args);
    return n;
}

} // extern "C"

// The compiler's 64-bit division helpers. The workstation's 32-bit libgcc has them with an
// endbr32 at their start, which a 386 takes for an invalid instruction; these are plain
// shift-and-subtract loops (no 64-bit division in them, or they would call themselves).
namespace {

uint64_t divide_unsigned(uint64_t n, uint64_t d, uint64_t* remainder) {
    if (d == 0) {
        // As a division by zero does: the processor's divide-error exception.
        volatile uint32_t zero = 0;
        asm volatile("divl %0" : : "r"(zero), "a"(0u), "d"(0u));
    }
    // When both operands fit in 32 bits, one native divide replaces the 64-step loop.
    if ((n >> 32) == 0 && (d >> 32) == 0) {
        uint32_t q = static_cast<uint32_t>(n) / static_cast<uint32_t>(d);
        if (remainder)
            *remainder = static_cast<uint32_t>(n) - q * static_cast<uint32_t>(d);
        return q;
    }
    uint64_t quotient = 0, rest = 0;
    // Long division in binary, from the top bit down. For 2^32 / 3 the remainder reaches 4 at bit
    // 30, which sets that quotient bit and leaves 1; this repeats at every even bit down to 0,
    // giving 0x55555555 remainder 1.
    for (int bit = 63; bit >= 0; --bit) {
        rest = rest << 1 | ((n >> bit) & 1);
        if (rest >= d) {
            rest -= d;
            quotient |= uint64_t{1} << bit;
        }
    }
    if (remainder)
        *remainder = rest;
    return quotient;
}

uint64_t magnitude(int64_t v) {
    // Subtracting as unsigned keeps the most negative value defined: its magnitude is 2^63, which
    // int64_t cannot hold.
    return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

} // namespace

extern "C" {

uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t* remainder) {
    return divide_unsigned(n, d, remainder);
}
uint64_t __udivdi3(uint64_t n, uint64_t d) {
    return divide_unsigned(n, d, nullptr);
}
uint64_t __umoddi3(uint64_t n, uint64_t d) {
    uint64_t r = 0;
    divide_unsigned(n, d, &r);
    return r;
}
int64_t __divdi3(int64_t n, int64_t d) {
    uint64_t q = divide_unsigned(magnitude(n), magnitude(d), nullptr);
    // The quotient is negative when the signs differ, so it rounds towards zero: -7 / 2 divides 7
    // by 2 and returns -3.
    return static_cast<int64_t>((n < 0) != (d < 0) ? uint64_t{0} - q : q);
}
int64_t __moddi3(int64_t n, int64_t d) {
    uint64_t r = 0;
    divide_unsigned(magnitude(n), magnitude(d), &r);
    // The remainder takes the dividend's sign: -7 % 2 gives -1, matching the quotient, as -3 * 2 -
    // 1 is -7.
    return static_cast<int64_t>(n < 0 ? uint64_t{0} - r : r);
}

} // extern "C"
