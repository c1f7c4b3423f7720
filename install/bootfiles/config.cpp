#include "install/bootfiles/config.h"

#include "install/bootfiles/commit.h"
#include "install/bootfiles/text.h"
#include "install/files/checked_io.h"
#include "install/plan/plan.h"
#include "install/screen/errors.h"
#include "install/script/reader.h"
#include "install/script/script.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int max_devices = 254; // the `devices` list keeps one slot for its end

// A separator after a keyword of CONFIG.SYS: "=", ";", blank or tab.
bool is_separator(char c) {
    return c == '=' || c == ';' || c == ' ' || c == '\t';
}

// Returns the size of `work` when nothing but separators is left, so callers must test the result
// before they index with it.
size_t skip_separators(const std::string& work, size_t at) {
    while (at < work.size() && is_separator(work[at]))
        ++at;
    return at;
}

// `at` must not lie past the end of `work`, or compare throws. Only the prefix is tested: what
// follows the keyword is left to the caller.
bool begins_with(const std::string& work, size_t at, const char* keyword) {
    return work.compare(at, std::char_traits<char>::length(keyword), keyword) == 0;
}

// `text` begins `rest`, compared ignoring case over the length of `text`.
bool device_matches(const char* text, const std::string& rest, size_t at) {
    // Only `text` is upper-cased here, so `rest` must be upper case already. Options after the
    // name don't matter: "c:\x.sys" matches "C:\X.SYS /A". An empty `text` would match every line,
    // which is why the caller skips emptied slots.
    for (size_t i = 0; text[i]; ++i)
        if (at + i >= rest.size() || upper_char(text[i]) != rest[at + i])
            return false;
    return true;
}

// The FILES or BUFFERS line: kept when its number already reaches the
// requested one, otherwise replaced. Returns the replacement or the line.
std::string raise_count(const BootFile& file, const BootChanges& changes, const std::string& line,
                        const std::string& work, size_t at, const char* keyword, uint16_t wanted,
                        bool* changed) {
    size_t from = skip_separators(work, at + std::char_traits<char>::length(keyword));
    const char* digits = work.c_str() + from;
    char* end = nullptr;
    long value = std::strtol(digits, &end, 10);
    // strtol leaves `end` at the start when there are no digits; such a line counts as 0 and is
    // replaced.
    bool read = end != digits;
    // The number is compared as the 16-bit word it would be under DOS.
    uint16_t old = read ? static_cast<uint16_t>(value) : 0;
    // With 30 wanted, "files = 40" comes back exactly as the user wrote it, while "FILES=20"
    // becomes "FILES=30". A value of 65546 wraps to 10 in the cast above and is raised too.
    if (read && old >= wanted)
        return line;
    boot_report(changes, "The %s= size %s increased from %u to %u\n", keyword, file.verb,
                static_cast<unsigned>(old), static_cast<unsigned>(wanted));
    *changed = true;
    return std::string(keyword) + "=" + std::to_string(wanted);
}

// One merge of the change list into the boot file's lines; returns whether
// anything was changed. The list itself is left as it was, so that a merge
// that could not be written is made once more for the fallback.
bool merge(BootFile& file, const BootChanges& changes, int devices) {
    // An empty device text matches nothing and is never added.
    std::vector<bool> present(static_cast<size_t>(devices), false);
    for (int i = 0; i < devices; ++i)
        present[static_cast<size_t>(i)] = changes.devices[i][0] == '\0';
    bool files_met = false, buffers_met = false, lastdrive_met = false, changed = false;
    std::string line;
    while (read_boot_line(file, line)) {
        std::string work = upper_text(line);
        size_t at = 0;
        while (at < work.size() && is_space(work[at]))
            ++at;
        std::string out = line;
        if (devices > 0 && begins_with(work, at, "DEVICE")) {
            size_t rest = skip_separators(work, at + 6);
            for (int i = 0; i < devices; ++i) {
                if (!present[static_cast<size_t>(i)] &&
                    device_matches(changes.devices[i], work, rest)) {
                    present[static_cast<size_t>(i)] = true;
                    break;
                }
            }
        } else if (changes.lastdrive && begins_with(work, at, "LASTDRIVE")) {
            lastdrive_met = true;
            size_t after = at + 9;
            if (after < work.size() && is_separator(work[after])) {
                size_t from = skip_separators(work, after);
                char letter = from < work.size() ? work[from] : '\0';
                if (static_cast<uint8_t>(changes.lastdrive) > static_cast<uint8_t>(letter)) {
                    boot_report(changes, "The LASTDRIVE= letter %s increased from %c to %c\n",
                                file.verb, letter ? letter : ' ', changes.lastdrive);
                    out = std::string("LASTDRIVE=") + static_cast<char>(changes.lastdrive);
                    changed = true;
                }
            }
        } else if (changes.buffers_count && begins_with(work, at, "BUFFERS")) {
            buffers_met = true;
            out = raise_count(file, changes, line, work, at, "BUFFERS", changes.buffers_count,
                              &changed);
        } else if (changes.files_count && begins_with(work, at, "FILES")) {
            files_met = true;
            out =
                raise_count(file, changes, line, work, at, "FILES", changes.files_count, &changed);
        }
        boot_write_line(file, changes, out);
    }

    std::string added[4 + 255];
    int count = 0;
    for (int i = 0; i < devices; ++i)
        if (!present[static_cast<size_t>(i)])
            added[count++] = std::string("DEVICE=") + changes.devices[i].get();
    if (changes.files_count && !files_met)
        added[count++] = "FILES=" + std::to_string(changes.files_count);
    if (changes.lastdrive && !lastdrive_met)
        added[count++] = std::string("LASTDRIVE=") + static_cast<char>(changes.lastdrive);
    if (changes.buffers_count && !buffers_met)
        added[count++] = "BUFFERS=" + std::to_string(changes.buffers_count);
    for (int i = 0; i < count; ++i) {
        boot_report(changes, "The line \"%s\" %s added.\n", added[i].c_str(), file.verb);
        changed = true;
        boot_write_line(file, changes, added[i]);
    }

    return changed;
}

} // namespace

void get_config(Script& script) {
    Reader& r = script.reader;
    Project& p = script.project;
    if (!p.config)
        p.config = plan_new<BootChanges>("get_config 1");
    BootChanges& changes = *p.config;
    changes.lastdrive = 0;
    changes.flags |= BOOT_VERBOSE;
    changes.mode = TK_SCREENPROTO;
    int devices = 0;
    for (;;) {
        int16_t token = get_token(r);
        switch (token) {
        case TK_ENDCONFIG:
            return;
        case TK_FILES:
            expect(r, "=");
            changes.files_count = get_number(r);
            if (changes.files_count < 8 || changes.files_count > 255)
                syntax_expected(r.line, "a number from 8 and 255");
            break;
        case TK_BUFFERS:
            expect(r, "=");
            changes.buffers_count = get_number(r);
            if (changes.buffers_count < 1 || changes.buffers_count > 99)
                syntax_expected(r.line, "a number from 1 and 99");
            break;
        case TK_LASTDRIVE: {
            expect(r, "=");
            skip_blanks(r);
            int16_t c = getch(r);
            changes.lastdrive =
                c == END ? 0 : static_cast<uint8_t>(upper_char(static_cast<char>(c)));
            if (changes.lastdrive < 'A' || changes.lastdrive > 'Z')
                syntax_expected(r.line, "a letter from A and Z");
            break;
        }
        case TK_DEVICE:
            expect(r, "=");
            add_block_text(r, changes.devices, devices, max_devices, "@DEVICE", "a DEVICE name");
            break;
        default:
            block_keyword(script, changes, token);
            break;
        }
    }
}

void update_config(Project& p) {
    BootChanges* list = p.config;
    if (!list ||
        (!list->files_count && !list->buffers_count && !list->lastdrive && !list->devices[0]))
        return;
    BootChanges& changes = *list;
    int devices = 0;
    while (devices < 255 && changes.devices[devices])
        ++devices;

    char drive = find_boot_drive(p);
    BootFile file;
    open_boot_file(file, changes, drive, {"CONFIG.SYS", "CONFIG.BAK", "CONFIG.NEW"});
    bool changed = merge(file, changes, devices);
    while (!commit_boot_file(file, changes, changed))
        changed = merge(file, changes, devices);
    report_boot_file(file, changed, changes);
}
