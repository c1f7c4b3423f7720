// The library file walk: the member headers of a library on A: searched for
// the members the script names. Input: the names, one a line, "\n--\n", the
// library file, "\n--\n", the keys.
//
// Checks: when every name is found, each entry's data offset is just after a
// header that carries the entry's name and the sizes, CRCs and date the
// entry took (for a header in the layout of the format).
#include "install/engine/library.h"
#include "fuzz/check.h"
#include "fuzz/installer_pc.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

uint32_t hex(const fuzz::Bytes& file, size_t at, size_t digits) {
    uint32_t value = 0;
    auto begin = reinterpret_cast<const char*>(file.data() + at);
    std::from_chars(begin, begin + digits, value, 16);
    return value;
}

// A whole header at `at` whose numbers have all their digits.
bool well_formed(const fuzz::Bytes& file, size_t at) {
    if (file.size() < at + lib_header_size)
        return false;
    for (size_t i = 0; i < 34; ++i)
        if (!std::isxdigit(file[at + i]) || (i >= 32 && !std::isdigit(file[at + i])))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::InstallerPc pc;
    auto parts = fuzz::split(data, size, 3);
    pc.start(parts[2]);
    pc.write('A', "LIB.LIF", parts[1]);
    pc.session.project.in_drive = 'A';

    FileDef* list = nullptr;
    PlanRef<FileDef>* tail = nullptr;
    std::string names(parts[0].begin(), parts[0].end());
    for (size_t at = 0; at < names.size() && at < 2000;) {
        size_t end = std::min(names.find('\n', at), names.size());
        std::string name = names.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name.size() > 14 || name.find('\0') != std::string::npos)
            continue;
        FileDef* e = plan_new_file(name.c_str(), KIND_MEMBER, "fuzz");
        if (tail)
            *tail = e;
        else
            list = e;
        tail = &e->next;
    }
    if (!list)
        return 0;

    int handle = -1;
    bool found = pc.run([&] {
        handle = dos_open("A:\\LIB.LIF", DOS_READ, DOS_BINARY);
        fuzz::check(handle >= 0, "the library opens");
        lib_scan(pc.session.project, list, handle, "LIB.LIF");
    });
    if (!found)
        return 0;
    const fuzz::Bytes file(parts[1].begin(), parts[1].end());
    for (FileDef* e = list; e; e = e->next) {
        const MemberFacts& facts = *member_facts(*e);
        fuzz::check(facts.offset >= lib_header_size, "a member's data follows its header");
        size_t h = facts.offset - lib_header_size;
        // The scan format takes numbers and names that the header layout does
        // not (blanks before a number, a one-digit method): only a header
        // written as the layout says is held to it.
        if (!well_formed(file, h))
            continue;
        // The name field: its first word.
        char field[21] = {};
        std::memcpy(field, file.data() + h + 34, 20);
        const char* name = field + std::strspn(field, " \t\n\v\f\r");
        const size_t length = std::strcspn(name, " \t\n\v\f\r");
        fuzz::check(std::strlen(file_name(*e)) == length &&
                        strncasecmp(name, file_name(*e), length) == 0,
                    "the header carries the member's name");
        fuzz::check(hex(file, h, 8) == facts.ftime && hex(file, h + 8, 8) == facts.stored_size &&
                        hex(file, h + 16, 8) == e->size &&
                        hex(file, h + 24, 4) == facts.stored_crc && hex(file, h + 28, 4) == e->crc,
                    "the member takes its header's numbers");
    }
    return 0;
}
