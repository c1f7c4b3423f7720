/*
 * Turns the command line into a LaunchOptions, sets up a pc::Machine from it and runs the
 * installer on that machine. parse_options comes first and only fills in the options; it opens a
 * --machine file but does not look at the mapped folders. configure_machine then checks those
 * folders, maps the drives, sets the environment and, last, the start directory. run_program binds
 * the finished machine for the length of one program and turns its end into an exit status. Errors
 * in the options travel as texts, "" meaning success, and the first one stops the work while
 * whatever was stored before it stays in place.
 */
#include "platform/host/launcher.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace host {

namespace {

// Accepts exactly one letter and returns it in upper case, so "c=DIR" and "C=DIR" name the same
// drive; `letter` is untouched when the result is false. The casts matter: isalpha and toupper are
// undefined for negative values, which bytes above 7Fh are wherever char is signed.
bool drive_letter(const std::string& text, char& letter) {
    if (text.size() != 1 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return true;
}

// "DIR", "DIR:ro", "DIR@1.44M", "DIR@720K:ro" and so on.
std::string parse_medium(std::string text, pc::Medium& medium) {
    // Takes one suffix off the end per round, so the two kinds can stand in either order:
    // "DIR@720K:ro" loses ":ro" first, then "@720K", and "DIR" is left. When a capacity is given
    // twice, the leftmost is read last and wins.
    for (;;) {
        // The size must exceed 3 so that something is left to name the folder; a bare ":ro" is
        // itself taken as a folder name.
        if (text.size() > 3 && text.compare(text.size() - 3, 3, ":ro") == 0) {
            medium.write_protected = true;
            text.resize(text.size() - 3);
            continue;
        }
        // The last '@' starts the capacity. One at the very front belongs to the folder name, so
        // cutting here cannot leave an empty text.
        size_t at = text.rfind('@');
        if (at != std::string::npos && at > 0) {
            auto capacity = pc::parse_capacity(text.substr(at + 1));
            if (!capacity)
                return "unknown capacity \"" + text.substr(at + 1) +
                       "\" (360K, 720K, 1.2M or 1.44M)";
            medium.capacity = *capacity;
            text.resize(at);
            continue;
        }
        break;
    }
    // Both cuts above leave at least one character, so this catches an item that was empty from
    // the start, like the middle one of "d1,,d2".
    if (text.empty())
        return "a medium needs a folder";
    medium.folder = text;
    return "";
}

// Tries `value` as a preset before trying it as a file, so a preset's name hides a file of the
// same name in the current directory. When a line of the file is refused, the lines before it have
// already changed `profile`; the caller has to give up on the error rather than go on with it.
std::string apply_machine(const std::string& value, pc::MachineProfile& profile) {
    if (auto preset = pc::preset_profile(value)) {
        profile = *preset;
        return "";
    }
    std::ifstream file(value);
    if (!file) {
        std::string names;
        for (const auto& n : pc::preset_names())
            names += (names.empty() ? "" : ", ") + n;
        return "--machine: no preset or file named \"" + value + "\" (presets: " + names + ")";
    }
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        // Counted before blank and '#' lines are skipped, so that the number in an error is the
        // one an editor shows: a bad setting below one comment line is reported as "FILE:2: ...".
        ++number;
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        // Trims both ends. The '\r' is in the set for files with CRLF line ends: from " dos=3.30
        // \r", start is 1 and the last kept character is at 8, which leaves the 8 characters
        // "dos=3.30".
        line = line.substr(start, line.find_last_not_of(" \t\r") - start + 1);
        // A line may also name a preset. It replaces the whole profile, including what earlier
        // lines set, so a file that builds on a preset has to name it above its own settings.
        if (auto preset = pc::preset_profile(line)) {
            profile = *preset;
            continue;
        }
        std::string error = pc::apply_profile_option(profile, line);
        if (!error.empty())
            return value + ":" + std::to_string(number) + ": " + error;
    }
    return "";
}

// One folder as the options name it: "--drive C=DIR", "--floppy A=DIR".
struct MappedFolder {
    // Rebuilt for error texts rather than copied from the command line: the letter is in upper
    // case, and a medium's capacity and ":ro" are left out.
    std::string option;
    std::string folder;
};

// Puts fixed drives and the disks of removable drives into one list, so that check_folders can
// compare a drive with a disk as easily as two disks. Fixed drives come first whatever their place
// on the command line, which decides the option an error names first.
std::vector<MappedFolder> mapped_folders(const LaunchOptions& options) {
    std::vector<MappedFolder> folders;
    for (const auto& [letter, folder] : options.fixed_drives)
        folders.push_back({"--drive " + std::string(1, letter) + "=" + folder, folder});
    for (const auto& [letter, media] : options.removable_drives)
        for (const pc::Medium& medium : media)
            folders.push_back(
                {"--floppy " + std::string(1, letter) + "=" + medium.folder, medium.folder});
    return folders;
}

// Every folder is one (or an image file, which the machine reads), and no
// folder is two drives or two disks: one folder under two names would change
// under the installer's feet.
std::string check_folders(const LaunchOptions& options) {
    namespace fs = std::filesystem;
    const std::vector<MappedFolder> folders = mapped_folders(options);
    for (size_t i = 0; i < folders.size(); ++i) {
        // With an error_code the filesystem calls report failure through their results instead of
        // throwing; a status that cannot be read counts as not existing in the test below.
        std::error_code error;
        const fs::file_status status = fs::status(folders[i].folder, error);
        if (!fs::exists(status))
            return folders[i].option + ": no such folder or image";
        if (!fs::is_directory(status) && !fs::is_regular_file(status))
            return folders[i].option + ": not a folder nor an image";
        // Looks only at earlier entries, so each pair is compared once and both sides have already
        // been found to exist. equivalent() compares the files themselves and not their spelling:
        // "disk", "./disk" and a symbolic link to it are all the same folder.
        for (size_t j = 0; j < i; ++j)
            if (fs::equivalent(folders[i].folder, folders[j].folder, error))
                return folders[i].option + ": the folder is mapped already by " +
                       folders[j].option + "; give each drive and disk a folder of its own";
    }
    return "";
}

} // namespace

// OMBREL_VERSION has to be a string literal, since it is joined to its neighbours at compile time.
std::string version_text() {
    return "install (Ombrel installation set) " OMBREL_VERSION "\n";
}

// Written by hand next to parse_options, with nothing to keep the two in step: an option added or
// changed there needs its lines here as well.
std::string usage_text() {
    return "usage: install [options]\n"
           "  --drive L=DIR          a fixed disk L: in folder DIR, or in a FAT image file\n"
           "  --floppy L=DIR[,DIR]   a removable drive L: with its disks, the first inserted,\n"
           "                         each a folder or a FAT12 image file (disk1.img);\n"
           "                         DIR@1.44M sets a folder's capacity (360K, 720K, 1.2M,\n"
           "                         1.44M), DIR:ro write-protects a disk\n"
           "  --start L:\\DIR         the current drive and directory at start (default A:\\)\n"
           "  --type KEYS            keys typed in first: text, {Enter}, {Esc}, {F1}, {Down},\n"
           "                         {Ctrl-F4} (next disk), {Break}; {Ahead} or {Ahead:TEXT}\n"
           "                         before a key types it ahead, into the keyboard buffer\n"
           "                         (once TEXT is on the screen), as during a copy\n"
           "  --auto                 answer every wait: Enter at lists, fields and messages,\n"
           "                         Esc at an error, N to questions, A to Retry/Abort, and\n"
           "                         at a disk prompt the disk of that drive with the label\n"
           "  --answer TEXT=VALUE    at the wait whose screen shows TEXT: the field becomes\n"
           "                         VALUE, the list takes the item VALUE, a question Y or N\n"
           "  --headless             no terminal: at the end print the last screen and the\n"
           "                         outcome on standard error\n"
           "  --outcome-status       exit status by outcome: 0 completed, 4 terminated by\n"
           "                         the user, 5 ended by an error (else always 1)\n"
           "  --machine NAME|FILE    386-vga (default), at-ega, xt-cga, 386-mono, or a file\n"
           "                         of key=value lines\n"
           "  --set KEY=VALUE        one machine fact: dos=3.30 cpu=286 video=ega ram=640\n"
           "                         free=45000 ems=4.0/128/40 netbios=1 ansi=1 ndp=1\n"
           "                         keyboard=standard mode=7 switches=9 vram=256\n"
           "  --env NAME=VALUE       a variable of the DOS environment\n"
           "  --no-programs          run none of the distribution's programs or commands\n"
           "                         (they run with your rights otherwise); each is\n"
           "                         reported as one that cannot be started\n"
           "  --help, --version      this text, the version\n"
           "In the terminal Ctrl-C is Ctrl-Break; Ctrl-F4 (or Ctrl-F5) changes the disk in a\n"
           "removable drive.\n"
           "Exit status: 1 when the installer ends (as under DOS), else as --outcome-status;\n"
           "2 for a fault in the options or the terminal; 3 when the typed keys ran out\n"
           "before the outcome was decided; 128+N when signal N (SIGHUP, SIGTERM, SIGINT)\n"
           "stopped the run, as Ctrl-Break answered Y does.\n";
}

// Handles the words from left to right and returns at the first error. Order counts where options
// touch the same thing: a later --start replaces an earlier one, while --drive, --floppy, --answer
// and --env add to their lists.
std::string parse_options(const std::vector<std::string>& args, LaunchOptions& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool has_value = false;
        // Splits only words that begin with "--", and at the first '=': "--floppy=A=d1" gives the
        // name "--floppy" and the value "A=d1", whose own '=' is dealt with further down.
        if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_value = true;
        }
        // The next word is the value unless it is the next option: "--type
        // --headless" has no keys ("--type=--x" has).
        auto take_value = [&]() -> bool {
            if (has_value)
                return true;
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0)
                return false;
            // Moves `i` past the word as well, or the loop would go on to read the value as an
            // option.
            value = args[++i];
            return true;
        };

        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else if (name == "--outcome-status") {
            options.outcome_status = true;
        } else if (name == "--headless") {
            options.headless = true;
        } else if (name == "--no-programs") {
            options.no_programs = true;
        } else if (name == "--auto") {
            options.auto_answer = true;
        } else if (name == "--answer") {
            if (!take_value())
                return "--answer needs TEXT=VALUE";
            // The first '=' ends TEXT, so VALUE may contain more of them or be empty, but a TEXT
            // containing '=' cannot be given. An empty TEXT is refused.
            const size_t eq = value.find('=');
            if (eq == std::string::npos || eq == 0)
                return "--answer " + value + ": not TEXT=VALUE";
            options.answers.push_back({value.substr(0, eq), value.substr(eq + 1)});
        } else if (name == "--drive" || name == "--floppy") {
            if (!take_value())
                return name + " needs L=DIR";
            auto eq = value.find('=');
            char letter = 0;
            if (eq == std::string::npos || !drive_letter(value.substr(0, eq), letter))
                return name + " needs L=DIR, not \"" + value + "\"";
            std::string rest = value.substr(eq + 1);
            if (name == "--drive") {
                if (rest.empty())
                    return "--drive " + std::string(1, letter) + ": needs a folder";
                options.fixed_drives.emplace_back(letter, rest);
                // A fixed drive is finished here; the rest of this branch is for --floppy, whose
                // value is a list of disks.
                continue;
            }
            std::vector<pc::Medium> media;
            std::stringstream list(rest);
            std::string item;
            // Commas separate the disks, so a folder name containing one cannot be given. The
            // order is kept because the first disk is the one inserted. With nothing after "L="
            // the body does not run and the drive is stored with an empty list.
            while (std::getline(list, item, ',')) {
                pc::Medium medium;
                std::string error = parse_medium(item, medium);
                if (!error.empty())
                    return "--floppy " + std::string(1, letter) + ": " + error;
                media.push_back(medium);
            }
            options.removable_drives.emplace_back(letter, media);
        } else if (name == "--start") {
            if (!take_value())
                return "--start needs a drive and directory such as A:\\";
            // Checks the form only, and the size first so that both characters exist; "A:" alone
            // passes. Whether the directory is there is found out by configure_machine.
            if (value.size() < 2 || value[1] != ':' ||
                !std::isalpha(static_cast<unsigned char>(value[0])))
                return "--start " + value + ": not a drive and directory such as A:\\";
            options.start = value;
        } else if (name == "--type") {
            if (!take_value())
                return "--type needs the keys";
            std::string error = pc::parse_typed_keys(value, options.typed);
            if (!error.empty())
                return "--type " + value + ": " + error;
        } else if (name == "--machine") {
            if (!take_value())
                return "--machine needs a preset or a file";
            std::string error = apply_machine(value, options.profile);
            if (!error.empty())
                return error;
        } else if (name == "--set") {
            if (!take_value())
                return "--set needs KEY=VALUE";
            // Changes the profile at once, as --machine does, so "--machine at-ega --set dos=3.30"
            // keeps the 3.30, while the reverse order loses it when the preset replaces the
            // profile.
            std::string error = pc::apply_profile_option(options.profile, value);
            if (!error.empty())
                return "--set " + value + ": " + error;
        } else if (name == "--env") {
            if (!take_value())
                return "--env needs NAME=VALUE";
            // An empty value has no '=' and is refused by the first test, before value[0] is
            // looked at. "NAME=" passes and gives the variable an empty value.
            if (value.find('=') == std::string::npos || value[0] == '=')
                return "--env " + value + ": not NAME=VALUE";
            auto eq = value.find('=');
            options.environment.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else {
            // Quotes the word as typed, because `name` has already lost any "=value" part.
            return "unknown option \"" + args[i] + "\"";
        }
    }
    return "";
}

// Folders are checked before the machine is touched. A later error leaves it partly set up, with
// some drives mapped, so the caller should not run anything on it.
std::string configure_machine(const LaunchOptions& options, pc::Machine& machine) {
    if (std::string error = check_folders(options); !error.empty())
        return error;
    // Set before each mapping call, so that the handler below can say which drive was refused; the
    // exception's own text follows the prefix, as in "--drive C: ...".
    std::string option; // the option of the drive being mapped
    try {
        for (const auto& [letter, folder] : options.fixed_drives) {
            option = "--drive " + std::string(1, letter) + ": ";
            machine.map_fixed(letter, folder);
        }
        for (const auto& [letter, media] : options.removable_drives) {
            option = "--floppy " + std::string(1, letter) + ": ";
            machine.map_removable(letter, media);
        }
    } catch (const std::invalid_argument& e) {
        return option + e.what();
    }
    for (const auto& [name, value] : options.environment)
        machine.set_env(name, value);
    machine.refuse_programs(options.no_programs);
    std::string start = options.start;
    if (start.empty()) {
        auto drives = machine.mapped_drives();
        start = std::string(1, drives.front()) + ":\\";
    }
    // Has to follow the mapping above, since the start directory lies on one of the mapped drives.
    if (!machine.set_start(start))
        return "--start " + start + ": no such drive or directory";
    return "";
}

std::string missing_script_note(pc::Machine& machine) {
    char start[128];
    if (machine.getcwd(machine.current_drive(), start, sizeof start) != 0)
        return "";
    std::string folder = start;
    // Only a root such as "A:\" already ends in a backslash; "C:\PROG" needs one before the file
    // name is added, and the comparison with "A:\" below relies on this form.
    if (folder.back() != '\\')
        folder += '\\';
    if (machine.access(folder + "INSTALL.DAT"))
        return "";
    const pc::Drive* a = machine.drive('A');
    if (a == nullptr)
        return "the start directory " + folder + " holds no INSTALL.DAT and there is no drive A:";
    if (folder == "A:\\")
        return "the start directory A:\\ holds no INSTALL.DAT";
    if (machine.access("A:\\INSTALL.DAT"))
        return "";
    return "neither the start directory " + folder + " nor A:\\ holds INSTALL.DAT";
}

int run_program(pc::Machine& machine, const std::function<void()>& program) {
    pc::bind(&machine);
    // Unbinds in a destructor so that it happens on each way out: the normal return, a ProgramExec
    // on its way to the caller and the logic_error below. Otherwise the binding could outlast the
    // machine.
    struct Unbind {
        ~Unbind() { pc::bind(nullptr); }
    } unbind;
    try {
        program();
    } catch (const pc::ProgramExit& exit) {
        return exit.status;
    }
    // The program's end always goes through dos_exit; returning is a fault.
    throw std::logic_error("the installer returned without ending through dos_exit");
}

} // namespace host
