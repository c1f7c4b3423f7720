// The AUTOEXEC.BAT and CONFIG.SYS merge: the script's @SETAUTOEXEC and
// @SETCONFIG blocks read, then each boot file of C: updated. Input: the
// blocks, "\n--\n", AUTOEXEC.BAT, "\n--\n", CONFIG.SYS, "\n--\n", the keys (an
// empty file part: no such file).
//
// Checks, for each update that completes: when the file was rewritten in
// place with a backup, the backup holds the original bytes and the new file
// keeps every line of the user's, in order (a PATH command may gain nodes at
// its end, a LASTDRIVE, BUFFERS or FILES line a larger value); when it was
// not to be rewritten, it is untouched.
#include "fuzz/check.h"
#include "fuzz/installer_pc.h"
#include "install/bootfiles/autoexec.h"
#include "install/bootfiles/config.h"
#include "install/bootfiles/text.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The lines without their trailing blanks, upper case; as the merge reads
// them (`to_end_mark`: up to a Ctrl-Z), or every one (a Ctrl-Z the script
// put into a line is the script's).
std::vector<std::string> lines_of(const fuzz::Bytes& file, bool to_end_mark) {
    std::vector<std::string> lines;
    std::string line;
    bool any = false;
    for (uint8_t b : file) {
        if (b == 0x1A && to_end_mark)
            break;
        if (b == '\r')
            continue;
        if (b == '\n') {
            lines.push_back(line);
            line.clear();
            any = false;
            continue;
        }
        line += static_cast<char>(std::toupper(b));
        any = true;
    }
    if (any)
        lines.push_back(line);
    for (std::string& l : lines)
        while (!l.empty() && std::isspace(static_cast<unsigned char>(l.back())))
            l.pop_back();
    return lines;
}

// Which of the commands the merge changes the line begins with, after its
// blanks (the merge goes by the beginning, as "PATH=" has no blank).
std::string merged_command(const std::string& line) {
    size_t at = 0;
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at])))
        ++at;
    for (const char* command : {"PATH", "SET", "LASTDRIVE", "BUFFERS", "FILES"})
        if (line.compare(at, std::strlen(command), command) == 0)
            return command;
    return "";
}

// `after` is `before` as the merge may leave it: unchanged, a PATH command
// with nodes added at its end, or a count or drive letter raised.
bool kept(const std::string& before, const std::string& after) {
    if (before == after)
        return true;
    const std::string command = merged_command(before);
    if (command == "PATH" || command == "SET") {
        std::string stem = before;
        while (!stem.empty() && !is_path_char(stem.back()) && stem.back() != ';')
            stem.pop_back();
        return after.starts_with(stem);
    }
    return !command.empty() && merged_command(after) == command;
}

bool keeps_lines(const fuzz::Bytes& original, const fuzz::Bytes& merged) {
    std::vector<std::string> before = lines_of(original, true), after = lines_of(merged, false);
    size_t j = 0;
    for (const std::string& line : before) {
        while (j < after.size() && !kept(line, after[j]))
            ++j;
        if (j == after.size())
            return false;
        ++j;
    }
    return true;
}

void check_update(fuzz::InstallerPc& pc, const BootChanges& changes, const char* name,
                  const char* backup, std::span<const uint8_t> original) {
    const fuzz::Bytes bytes(original.begin(), original.end());
    const auto now = pc.read('C', name);
    const auto saved = pc.read('C', backup);
    if (changes.mode == TK_OVERWRITE && saved) {
        fuzz::check(!original.empty(), "a backup is made of a file that was there");
        fuzz::check(saved == bytes, "the backup holds the original");
        fuzz::check(now && keeps_lines(bytes, *now), "the merge keeps every line of the user's");
    } else if (changes.mode != TK_OVERWRITE) {
        fuzz::check(original.empty() ? !now : now == bytes,
                    "a boot file that is not rewritten stays as it was");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::InstallerPc pc;
    auto parts = fuzz::split(data, size, 4);
    pc.start(parts[3]);
    pc.write('C', "INSTALL.DAT", parts[0]);
    if (!parts[1].empty())
        pc.write('C', "AUTOEXEC.BAT", parts[1]);
    if (!parts[2].empty())
        pc.write('C', "CONFIG.SYS", parts[2]);
    Project& project = pc.session.project;
    project.out_drive = 'C';
    set_viewport(1, 1, 23, 78);

    bool read = pc.run([&] {
        pc.open_script("C:\\INSTALL.DAT");
        Script script = pc.script();
        for (int blocks = 0; blocks < 4; ++blocks) {
            int16_t token = get_token(script.reader);
            if (token == TK_SETAUTOEXEC)
                get_autoexec(script);
            else if (token == TK_SETCONFIG)
                get_config(script);
            else
                break;
        }
        best_effort(dos_close(script.reader.file));
        script.reader.file = -1;
    });
    if (!read)
        return 0;
    if (project.autoexec && pc.run([&] { update_autoexec(project); }))
        check_update(pc, *project.autoexec, "AUTOEXEC.BAT", "AUTOEXEC.BAK", parts[1]);
    if (project.config && pc.run([&] { update_config(project); }))
        check_update(pc, *project.config, "CONFIG.SYS", "CONFIG.BAK", parts[2]);
    return 0;
}
