#include "install/bootfiles/autoexec.h"

#include "install/bootfiles/commit.h"
#include "install/bootfiles/text.h"
#include "install/files/checked_io.h"
#include "install/plan/plan.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"
#include "install/script/reader.h"
#include "install/script/script.h"

#include <string>
#include <vector>

namespace {

constexpr int max_nodes = 99;  // the `paths` list keeps one slot for its end
constexpr int max_lines = 254; // likewise `verbatim`

// Cuts the @PATH text into nodes at each ";" and stores them from the first
// slot on. A trailing backslash goes unless it follows a colon (a drive root
// keeps it); a final ";" adds no node, while an empty text or ";;" gives an
// empty node.
void store_nodes(BootChanges& changes, const char* text) {
    std::string all = text;
    int count = 0;
    size_t start = 0;
    for (;;) {
        size_t end = all.find(';', start);
        bool last = end == std::string::npos;
        std::string node = all.substr(start, last ? std::string::npos : end - start);
        if (last && node.empty() && start > 0)
            break;
        if (node.size() >= 2 && node.back() == '\\' && node[node.size() - 2] != ':')
            node.pop_back();
        else if (node == "\\")
            node.clear();
        if (count == max_nodes)
            fatal("only %d PATH nodes allowed", max_nodes);
        changes.paths[count++] = plan_strdup(node.c_str(), "get_autoexec 2");
        if (last)
            break;
        start = end + 1;
    }
    changes.paths[count] = nullptr;
}

int count_of(const PlanText* list, int slots) {
    int n = 0;
    while (n < slots && list[n])
        ++n;
    return n;
}

// A separator of the SET PATH form: whitespace, "=" or ";".
bool is_separator(char c) {
    return is_space(c) || c == '=' || c == ';';
}

// The word PATH at `at` of the working line, followed by a blank, "=" or the
// end: PATHX.BAT is another command.
bool path_word_at(const std::string& work, size_t at) {
    if (work.compare(at, 4, "PATH") != 0)
        return false;
    size_t after = at + 4;
    return after == work.size() || is_space(work[after]) || work[after] == '=';
}

// The working line (upper case) is a PATH command: after leading whitespace
// it begins with the word PATH, or with SET, separators and the word PATH.
bool is_path_line(const std::string& work) {
    if (work.find("PATH") == std::string::npos)
        return false;
    size_t i = 0;
    while (i < work.size() && is_space(work[i]))
        ++i;
    if (path_word_at(work, i))
        return true;
    if (work.compare(i, 3, "SET") != 0)
        return false;
    size_t j = i + 3;
    while (j < work.size() && is_separator(work[j]))
        ++j;
    return j > i + 3 && path_word_at(work, j);
}

// `node` occurs in `work` followed by a character that is not a path
// character, or by the end of the line.
bool node_present(const std::string& work, const std::string& node) {
    if (node.empty())
        return true;
    for (size_t at = work.find(node); at != std::string::npos; at = work.find(node, at + 1)) {
        size_t after = at + node.size();
        if (after == work.size() || !is_path_char(work[after]))
            return true;
    }
    return false;
}

// One merge of the change list into the boot file's lines; returns whether
// anything was changed. The list itself is left as it was, so that a merge
// that could not be written is made once more for the fallback.
bool merge(BootFile& file, const BootChanges& changes, int nodes, int lines) {
    std::vector<bool> present(static_cast<size_t>(lines), false);
    bool path_found = false;
    bool changed = false;
    std::string line;
    while (read_boot_line(file, line)) {
        std::string work = upper_text(line);
        if (!path_found && is_path_line(work)) {
            path_found = true;
            size_t end = work.size();
            while (end > 0 && !is_path_char(work[end - 1]) && work[end - 1] != ';')
                --end;
            if (end == 0 || work[end - 1] != ';')
                work += ';';
            for (int i = 0; i < nodes; ++i) {
                std::string node = upper_text(changes.paths[i].get());
                if (!node_present(work, node)) {
                    work += node + ';';
                    boot_report(changes, "The node \"%s\" %s added to the existing PATH command\n",
                                node.c_str(), file.verb);
                }
            }
            // Written back as it stood unless something was added: a line
            // that only differs in case keeps the user's spelling.
            bool differs = work != upper_text(line);
            if (differs)
                changed = true;
            boot_write_line(file, changes, differs ? work : line);
            continue;
        }
        for (int i = 0; i < lines; ++i)
            if (changes.verbatim[i][0] && upper_text(changes.verbatim[i].get()) == work)
                present[static_cast<size_t>(i)] = true;
        boot_write_line(file, changes, line);
    }

    if (!path_found && nodes > 0) {
        std::string added = "PATH=";
        for (int i = 0; i < nodes; ++i)
            added += upper_text(changes.paths[i].get()) + ';';
        boot_report(changes, "A \"%s\" line %s added\n", added.c_str(), file.verb);
        changed = true;
        boot_write_line(file, changes, added);
    }
    for (int i = 0; i < lines; ++i) {
        if (changes.verbatim[i][0] && !present[static_cast<size_t>(i)]) {
            boot_report(changes, "The entire line \"%s\" %s added\n", changes.verbatim[i].get(),
                        file.verb);
            changed = true;
            boot_write_line(file, changes, changes.verbatim[i].get());
        }
    }
    return changed;
}

} // namespace

void get_autoexec(Script& script) {
    Reader& r = script.reader;
    Project& p = script.project;
    if (!p.autoexec)
        p.autoexec = plan_new<BootChanges>("get_autoexec 1");
    BootChanges& changes = *p.autoexec;
    changes.mode = TK_SCREENPROTO;
    changes.flags |= BOOT_VERBOSE;
    bool had_path = false;
    int lines = 0;
    for (;;) {
        int16_t token = get_token(r);
        switch (token) {
        case TK_ENDAUTOEXEC:
            return;
        case TK_PATH: {
            if (had_path)
                fatal("only 1 PATH command allowed");
            had_path = true;
            expect(r, "=");
            char* text = get_str(r);
            if (!text)
                syntax_expected(r.line, "a PATH node");
            store_nodes(changes, text);
            break;
        }
        case TK_VERBATIM:
            add_block_text(r, changes.verbatim, lines, max_lines, "@VERBATIM",
                           "a quoted text string");
            break;
        default:
            block_keyword(script, changes, token);
            break;
        }
    }
}

void update_autoexec(Project& p) {
    BootChanges* list = p.autoexec;
    if (!list || (!list->paths[0] && !list->verbatim[0]))
        return;
    BootChanges& changes = *list;
    int nodes = count_of(changes.paths, 100);
    int lines = count_of(changes.verbatim, 255);

    char drive = find_boot_drive(p);
    BootFile file;
    open_boot_file(file, changes, drive, {"AUTOEXEC.BAT", "AUTOEXEC.BAK", "AUTOEXEC.NEW"});
    bool changed = merge(file, changes, nodes, lines);
    while (!commit_boot_file(file, changes, changed))
        changed = merge(file, changes, nodes, lines);
    for (int i = 0; i < nodes; ++i)
        changes.paths[i] = nullptr;
    for (int i = 0; i < lines; ++i)
        changes.verbatim[i] = nullptr;
    tty_puts("\n\n");
    report_boot_file(file, changed, changes);
}
