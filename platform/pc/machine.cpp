// The machine's set-up, keyboard queue, media, interrupt handlers, memory,
// environment and programs. Files are in files.cpp, the BIOS in bios.cpp.
#include "platform/pc/machine_internal.h"

#include "platform/pc/cp437.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The host process's own variables, which process_env_unchanged() compares and copy_process_env()
// reads.
extern char** environ;

namespace pc {

namespace {

// What bound_machine() hands out. It does not own the machine; the destructor of the bound machine
// sets it back to null, so no dangling pointer stays here.
Machine* bound = nullptr;

// Changes ASCII letters only, whatever the locale, and leaves other bytes as they are.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// 'A' and 'a' give 0, 'C' gives 2, and anything but a letter gives -1. The result indexes drives_,
// so test it for -1 first.
int drive_index(char letter) {
    letter = upper(letter);
    return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}

// A DOS program's C start-up splits its command tail into arguments at
// blanks, keeping double-quoted runs together.
std::vector<std::string> split_tail(const std::string& tail) {
    std::vector<std::string> words;
    std::string word;
    // `any` tells an empty quoted word from no word at all: the tail `a "b c" ""` gives three
    // words, the last one empty, while a run of blanks adds none. The quotes themselves are
    // dropped, and one left open runs to the end of the tail.
    bool quoted = false, any = false;
    for (char c : tail) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    return words;
}

// The 80x25 cells as UTF-8 lines, each followed (with attributes) by a
// line of two hex digits per cell.
std::string dump_cells(const uint8_t* cells, bool with_attributes) {
    // A cell is two bytes, the character and then its attribute, so row 1, column 2 starts at byte
    // (80 + 2) * 2 = 164. Trailing blanks are cut only from a plain dump; with attributes they
    // stay, so that two hex digits below still match each character above.
    std::string out;
    for (int row = 0; row < 25; ++row) {
        std::string line;
        for (int col = 0; col < 80; ++col)
            append_utf8(line, cp437_to_unicode(cells[(row * 80 + col) * 2]));
        if (!with_attributes)
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
        out += line + "\n";
        if (with_attributes) {
            char hex[3];
            for (int col = 0; col < 80; ++col) {
                std::snprintf(hex, sizeof hex, "%02X", cells[(row * 80 + col) * 2 + 1]);
                out += hex;
            }
            out += "\n";
        }
    }
    return out;
}

} // namespace

void bind(Machine* machine) {
    bound = machine;
}

// Throws rather than returning null, so a caller may use the reference without a test, but bind()
// must have run first.
Machine& bound_machine() {
    if (!bound)
        throw std::logic_error("no machine is bound for the DOS services");
    return *bound;
}

Machine::Resolved::~Resolved() = default;

Machine::Machine(const MachineProfile& profile)
    : profile_(profile), memory_(0x100000, 0), dos_free_bytes_(profile.dos_free_bytes) {
    // The host's time zone is read here once; the file dates DOS reports and
    // sets go through localtime_r, which keeps to what this call read.
    tzset();
    // The constructor and a later restart share one path to the starting state. On this first call
    // no files, blocks or drives exist yet, so those loops do nothing.
    restart();
}

// Puts the program's side of the machine back to its start. The drive mappings, the lists of disks
// and their write-protect marks stay. Host files and blocks the last program left open are
// released before their tables are cleared, since the tables hold the only record of them used
// here.
void Machine::restart() {
    for (auto& [handle, f] : files_)
        if (f->fd >= 0)
            ::close(f->fd);
    files_.clear();
    for (auto& [block, size] : heap_)
        std::free(block);
    heap_.clear();
    dos_free_bytes_ = profile_.dos_free_bytes;
    for (auto& d : drives_) {
        if (!d)
            continue;
        // The first disk goes back in, or -1 for a drive with no media. open_root() runs only if
        // that changes something, because it reopens the disk and counts a disk change. A drive
        // left at disk 2 is reopened at 0; one still at 0 keeps its open folder.
        if (d->inserted != (d->media.empty() ? -1 : 0)) {
            d->inserted = d->media.empty() ? -1 : 0;
            open_root(*d);
        }
        d->cwd.clear();
    }
    current_drive_ = 0;
    keys_.clear();
    // The copy is renewed only when the last program changed its variables or the host process's
    // own have changed since the last copy.
    if (env_changed_ || !process_env_unchanged())
        copy_process_env();
    clear_written_memory();
    video_mode_ = 3;
    cursor_row_ = 0;
    cursor_col_ = 0;
    cursor_shape_ = 0x0607;
    reset_graphics();
    retrace_toggle_ = 0;
    ansi_sequence_.clear();
    in_escape_ = false;
    critical_handler_ = nullptr;
    break_handler_ = nullptr;
    break_pending_ = false;
    in_break_ = false;
    stop_handler_ = nullptr;
    stop_pending_ = false;
    in_stop_ = false;
    wait_ = Wait{};
    end_.reset();
    keys_taken_ = 0;
    key_taken_ = false;
    faults_.clear();
    medium_faults_.clear();
    // Zero in the countdown disarms the kill in host_fault().
    kill_countdown_ = kill_at_ = 0;
    install_memory_image();
    set_video_mode(profile_.start_mode);
}

Machine::~Machine() {
    for (auto& [handle, f] : files_)
        if (f->fd >= 0)
            ::close(f->fd);
    for (auto& d : drives_) {
        if (d && d->root_fd >= 0)
            ::close(d->root_fd);
        if (d && d->image_fd >= 0)
            ::close(d->image_fd);
    }
    for (auto& [block, size] : heap_)
        std::free(block);
    // Another machine may have been bound meanwhile; its binding must stay.
    if (bound == this)
        bound = nullptr;
}

// --- Drives and media --------------------------------------------------------

void Machine::open_root(Drive& drive) {
    // The count moves on each call, also when the drive ends up empty or the same disk goes in
    // again.
    if (++drive.disk_changes == 0)
        drive.disk_changes = 1; // 0 is the mark never taken
    if (drive.root_fd >= 0)
        ::close(drive.root_fd);
    // Set to -1 straight after the close, because the open further down can throw, and a stale
    // number would be closed a second time by the next call or the destructor.
    drive.root_fd = -1;
    drive.root_path.clear();
    drive.cwd.clear();
    drive.folders = hostfs::FolderCache{};
    if (drive.image_fd >= 0)
        ::close(drive.image_fd);
    drive.image_fd = -1;
    drive.volume.reset();
    drive.image_fault.clear();
    const Medium* medium = drive.medium();
    if (!medium)
        return;
    if (medium->image) {
        open_image(drive);
        return;
    }
    // O_DIRECTORY makes the open fail on anything but a folder, and O_CLOEXEC keeps the descriptor
    // out of the programs run_command() starts.
    drive.root_fd = ::open(medium->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (drive.root_fd < 0)
        throw std::invalid_argument("cannot open folder " + medium->folder + ": " +
                                    std::strerror(errno));
    // realpath() allocates its result, hence the free(). When it fails, the folder is kept as it
    // was given.
    char* real = realpath(medium->folder.c_str(), nullptr);
    drive.root_path = real ? real : medium->folder;
    std::free(real);
}

void Machine::map_fixed(char letter, const std::string& folder) {
    // The letter and the folder are checked by map_removable(), which throws on a bad one, so the
    // index below is valid. Clearing `removable` afterwards makes change_medium() and eject() pass
    // the drive over.
    map_removable(letter, {Medium{folder, false, Capacity::Folder}});
    drives_[drive_index(letter)]->removable = false;
}

void Machine::map_removable(char letter, const std::vector<Medium>& media) {
    int index = drive_index(letter);
    if (index < 0)
        throw std::invalid_argument(std::string("no drive letter: ") + letter);
    if (drives_[index])
        throw std::invalid_argument(std::string("drive ") + upper(letter) + ": is mapped twice");
    // Works on a copy, because the checks fill in `image` and `write_protected`. Nothing reaches
    // drives_ until each medium has passed, so a throw leaves the letter unmapped.
    std::vector<Medium> checked = media;
    for (Medium& m : checked) {
        struct stat st {};
        if (::stat(m.folder.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            // An image: its boot sector must describe a volume now, not
            // when the installer first reads it.
            if (std::string error = check_image(m.folder); !error.empty())
                throw std::invalid_argument(error);
            if (m.capacity != Capacity::Folder)
                throw std::invalid_argument(m.folder + ": an image has the capacity its boot "
                                                       "sector gives");
            m.image = true;
            if (::access(m.folder.c_str(), W_OK) != 0)
                m.write_protected = true; // a read-only image file is a protected disk
            continue;
        }
        if (::stat(m.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw std::invalid_argument("no such folder: " + m.folder);
    }
    auto drive = std::make_unique<Drive>();
    drive->removable = true;
    drive->media = checked;
    drive->inserted = media.empty() ? -1 : 0;
    // Opened before the drive is stored, as this too can throw.
    open_root(*drive);
    drives_[index] = std::move(drive);
}

bool Machine::set_start(const std::string& dos_directory) {
    // A path with a drive, such as "C:\X", selects index 2; one without stays on the current
    // drive.
    int index = dos_directory.size() >= 2 && dos_directory[1] == ':' ? drive_index(dos_directory[0])
                                                                     : current_drive_;
    if (index < 0 || !drives_[index])
        return false;
    current_drive_ = index;
    return chdir(dos_directory) == 0;
}

const Drive* Machine::drive(char letter) const {
    int index = drive_index(letter);
    // Null stands both for a character that is no drive letter and for a letter nothing is mapped
    // to.
    return index < 0 ? nullptr : drives_[index].get();
}

std::vector<char> Machine::mapped_drives() const {
    std::vector<char> letters;
    for (int i = 0; i < 26; ++i)
        if (drives_[i])
            letters.push_back(static_cast<char>('A' + i));
    return letters;
}

std::string Machine::describe_drive(char letter) const {
    // Builds texts such as "A: disks/two (disk 2 of 3), write-protected". `inserted` counts from
    // 0, hence the + 1. The disk number appears only when a removable drive has more than one
    // disk.
    const Drive* d = drive(letter);
    std::string text = std::string(1, upper(letter)) + ": ";
    if (!d)
        return text + "not mapped";
    const Medium* m = d->medium();
    if (!m)
        return text + "no disk";
    text += m->folder;
    if (d->removable && d->media.size() > 1)
        text += " (disk " + std::to_string(d->inserted + 1) + " of " +
                std::to_string(d->media.size()) + ")";
    if (m->write_protected)
        text += ", write-protected";
    return text;
}

int Machine::next_medium(char letter) {
    int index = drive_index(letter);
    // An empty list is refused here, since the remainder below would divide by zero.
    if (index < 0 || !drives_[index] || drives_[index]->media.empty())
        return -1;
    Drive& d = *drives_[index];
    // Goes round the list: with three disks, 2 is followed by 0. An ejected drive stands at -1 and
    // so gets disk 0.
    d.inserted = (d.inserted + 1) % static_cast<int>(d.media.size());
    open_root(d);
    return d.inserted;
}

char Machine::change_medium() {
    // Picks the first removable drive with several disks, and failing that the first removable
    // one. With one disk in A: and two in B:, B: is changed. With a single disk, the same one goes
    // in again and counts as a disk change. Returns 0 when no drive is removable.
    char chosen = 0;
    for (int i = 0; i < 26; ++i)
        if (drives_[i] && drives_[i]->removable) {
            if (drives_[i]->media.size() > 1) {
                chosen = static_cast<char>('A' + i);
                break;
            }
            if (!chosen)
                chosen = static_cast<char>('A' + i);
        }
    if (chosen)
        next_medium(chosen);
    return chosen;
}

void Machine::eject(char letter) {
    int index = drive_index(letter);
    if (index < 0 || !drives_[index] || !drives_[index]->removable)
        return;
    // Only the position is lost; the list stays, so insert() or next_medium() can put a disk back.
    drives_[index]->inserted = -1;
    open_root(*drives_[index]);
}

bool Machine::insert(char letter, int medium) {
    int index = drive_index(letter);
    // `medium` counts from 0. A bad letter or number returns false and leaves the disk in the
    // drive alone.
    if (index < 0 || !drives_[index] || medium < 0 ||
        medium >= static_cast<int>(drives_[index]->media.size()))
        return false;
    drives_[index]->inserted = medium;
    open_root(*drives_[index]);
    return true;
}

void Machine::set_write_protected(char letter, bool on) {
    int index = drive_index(letter);
    // The mark belongs to the disk, not the drive: it goes out with the disk and comes back with
    // it. With no disk in the drive the call does nothing.
    if (index >= 0 && drives_[index] && drives_[index]->inserted >= 0)
        drives_[index]->media[drives_[index]->inserted].write_protected = on;
}

void Machine::fail_host_op(HostOp op, int count) {
    // `count` says which coming operation of this kind fails: 1 is the next one, 3 the third. A
    // new call replaces the count set before.
    faults_[op] = count;
}

void Machine::kill_at_host_op(int count) {
    // The countdown runs down in host_fault(), while kill_at_ keeps the number asked for, to be
    // reported in ProgramKilled.
    kill_countdown_ = kill_at_ = count;
}

bool Machine::host_fault(HostOp op) {
    // The kill counts operations of every kind and comes first, so the operation it strikes does
    // not also use up a fault count.
    if (kill_countdown_ > 0 && --kill_countdown_ == 0)
        throw ProgramKilled{kill_at_};
    if (faults_.empty())
        return false;
    // An operation counts against its own kind and then against HostOp::Any. Set to 3, an entry
    // goes 2, 1, 0 and fails the third call; it is then erased, so it strikes once. When the
    // operation's own entry strikes, the Any entry is not counted for that call.
    for (HostOp key : {op, HostOp::Any}) {
        auto it = faults_.find(key);
        if (it != faults_.end() && --it->second == 0) {
            faults_.erase(it);
            return true;
        }
    }
    return false;
}

// --- Critical errors and Ctrl-Break -------------------------------------------

// Calls the installed critical-error handler the way DOS does and reports the
// failure of the call to its caller. `drive` < 0 marks a character device.
bool Machine::critical(int drive, uint8_t code) {
    // Bit 15 marks a character device; for a disk error the value is the drive number, 0 for A:.
    uint16_t ax = drive < 0 ? 0x8000 : static_cast<uint16_t>(drive);
    if (critical_handler_)
        critical_handler_(ax, code);
    // False whatever the handler did, so medium_ready() can return this result as its own.
    return false;
}

bool Machine::medium_ready(int drive, bool for_write) {
    // `drive` must be the index of a mapped drive. The missing disk is tested first because the
    // write-protect test dereferences medium().
    const Drive& d = *drives_[drive];
    if (!d.medium())
        return critical(drive, 2); // drive not ready
    if (!d.image_fault.empty())
        return image_failure(drive, d.image_fault);
    if (for_write && d.medium()->write_protected)
        return critical(drive, 0); // write protect
    return true;
}

void Machine::dos_entry() {
    // The console is polled first, so that a stop or break it raises is delivered in this same
    // call. A stop goes before a break, and deliver_stop() does not return, so a break pending
    // with it is not delivered. Neither is started while a stop is under way, nor a break inside a
    // break handler.
    if (console_)
        console_->poll(*this);
    if (stop_pending_ && !in_stop_)
        deliver_stop();
    if (break_pending_ && !in_break_ && !in_stop_)
        deliver_break();
}

void Machine::deliver_stop() {
    stop_pending_ = false;
    // Stays set until restart(), which lets the handler make DOS calls without being entered again
    // from dos_entry().
    in_stop_ = true;
    // The handler ends the program; the DOS calls of its way out (closing
    // and removing a half-written file) go on as usual.
    if (stop_handler_)
        stop_handler_();
    // Reached when there is no handler or it returns, so a stop ends the program either way.
    exit(1);
}

void Machine::announce_wait(const DosWait& wait) {
    // Starts from an empty record, so nothing of the previous wait shows through where this one
    // has null pointers. has_label and has_file tell a null pointer from an empty text.
    // wait_bios_key() sets the kind back to DOS_WAIT_NONE once a key is taken.
    wait_ = Wait{};
    wait_.kind = wait.kind;
    if (wait.message)
        wait_.message = wait.message;
    wait_.drive = wait.drive;
    wait_.has_label = wait.label != nullptr;
    wait_.has_file = wait.file != nullptr;
    if (wait.label)
        wait_.label = wait.label;
    if (wait.file)
        wait_.file = wait.file;
    if (wait.field)
        wait_.field = wait.field;
    for (int i = 0; wait.items && i < wait.item_count; ++i)
        wait_.items.emplace_back(wait.items[i]);
    wait_.current = wait.current;
}

void Machine::report_end(DosEnd end, const char* message) {
    // The key count is stored with the report, so keys taken afterwards do not alter it.
    end_ = EndReport{end, message ? message : "", keys_taken_};
}

void Machine::deliver_break() {
    break_pending_ = false;
    // As with a C run-time signal, the handler is taken away on delivery and
    // installs itself again.
    DosBreakHandler handler = break_handler_;
    break_handler_ = nullptr;
    // Without a handler a break ends the program.
    if (!handler)
        exit(1);
    in_break_ = true;
    // The handler may leave by an exception, as exit() does. The flag must be cleared on that way
    // out too, or later breaks would be held back; the exception then goes on.
    try {
        handler();
    } catch (...) {
        in_break_ = false;
        throw;
    }
    in_break_ = false;
}

void Machine::exit(int status) {
    // Leaves by an exception, so control does not come back to the caller and the frames in
    // between are unwound.
    throw ProgramExit{status};
}

// --- Keyboard -----------------------------------------------------------------

void Machine::type_key(uint16_t bios_code) {
    // The code has the scan code in its high byte and the character in its low byte.
    keys_.push_back(bios_code);
}

void Machine::type_text(const std::string& text) {
    // Scan codes of the US layout for the printable keys.
    static const char row_keys[] = "1234567890-=\0\0qwertyuiop[]\0\0asdfghjkl;'`\0\\zxcvbnm,./";
    static const char shifted[] = "!@#$%^&*()_+\0\0QWERTYUIOP{}\0\0ASDFGHJKL:\"~\0|ZXCVBNM<>?";
    for (unsigned char c : text) {
        // A scan code is the place in the table plus 2; the zeros hold the places of keys that
        // print nothing. 'a' is at 28, so its scan code is 30 and its key 0x1E61; 'A' gives
        // 0x1E41. A character in neither table keeps scan code 0. The test of `c` keeps a zero
        // byte from matching a placeholder.
        uint8_t scan = 0;
        for (unsigned i = 0; i < sizeof row_keys - 1 && !scan; ++i)
            if (c && (row_keys[i] == c || shifted[i] == c))
                scan = static_cast<uint8_t>(i + 2);
        if (c == ' ')
            scan = 0x39;
        else if (c == '\r' || c == '\n')
            c = '\r', scan = 0x1C;
        type_key(static_cast<uint16_t>(scan << 8 | c));
    }
}

uint16_t Machine::wait_bios_key() {
    // The console's wait_key() may come back without a key, for instance after raising a break or
    // changing a disk, so each pass looks at stop, break and queue afresh. Stop and break go
    // before keys already queued. With no console nothing could ever supply a key, so the wait
    // ends in InputExhausted with the screen.
    for (;;) {
        if (stop_pending_ && !in_stop_)
            deliver_stop();
        if (break_pending_ && !in_break_ && !in_stop_)
            deliver_break();
        if (!keys_.empty()) {
            uint16_t key = keys_.front();
            keys_.pop_front();
            wait_.kind = DOS_WAIT_NONE;
            ++keys_taken_;
            // Keeps the screen as it stood when the key was taken, before the program reacts to
            // it; screen_at_last_key() shows this copy.
            std::memcpy(cells_at_last_key_.data(), text_page(), cells_at_last_key_.size());
            key_taken_ = true;
            return key;
        }
        if (!console_)
            throw InputExhausted(dump_screen());
        console_->wait_key(*this);
    }
}

int Machine::key_waiting() {
    // The console is asked only when the queue is empty, and no key is taken here.
    if (keys_.empty() && console_)
        console_->poll(*this);
    return keys_.empty() ? 0 : 1;
}

// Function 07h gives the character; an extended key gives 0 and then, on the
// next call, its scan code.
uint8_t Machine::read_key_dos() {
    static_assert(sizeof(uint16_t) == 2);
    uint16_t key = wait_bios_key();
    uint8_t ch = static_cast<uint8_t>(key);
    // F1 is 0x3B00: this call returns 0 and the next one 0x3B. The scan code goes to the front of
    // the queue, so that keys typed later cannot come between the two halves. 0xE0 in the low byte
    // marks an extended key as well.
    if (ch == 0 || ch == 0xE0) {
        keys_.push_front(static_cast<uint16_t>(key >> 8));
        return 0;
    }
    return ch;
}

void HeadlessConsole::wait_key(Machine& machine) {
    // Ends the run by throwing. Returning without a key would keep wait_bios_key() looping for
    // good.
    std::string screen = machine.dump_screen();
    if (out_)
        *out_ << screen;
    throw InputExhausted(screen);
}

// --- Memory ---------------------------------------------------------------------

namespace {
// A block costs its paragraphs and one more for DOS's arena header.
uint32_t block_cost(size_t bytes) {
    // Rounded up to 16 bytes, plus 16: 1 byte costs 32, 17 bytes cost 48 and an empty block 16.
    return static_cast<uint32_t>((bytes + 15) / 16 * 16 + 16);
}
} // namespace

int Machine::allocate(uint16_t paragraphs, uint16_t* result) {
    // In paragraphs of 16 bytes, capped at what the 16-bit result can hold. A request that is too
    // big gets this figure back with error 8, so a program can ask for 0xFFFF to learn how much is
    // free.
    uint32_t largest = dos_free_bytes_ / 16;
    if (largest > 0xFFFF)
        largest = 0xFFFF;
    if (paragraphs > largest) {
        *result = static_cast<uint16_t>(largest);
        return 8; // not enough memory
    }
    dos_free_bytes_ -= static_cast<uint32_t>(paragraphs) * 16;
    // A segment the installer never dereferences: the block is accounted for.
    *result = 0x2000;
    return 0;
}

void* Machine::calloc(size_t count, size_t size) {
    // Catches a product that would overflow size_t; the test of `size` avoids a division by zero.
    if (size && count > SIZE_MAX / size)
        return nullptr;
    size_t bytes = count * size;
    // The size limit comes first, because block_cost() works its result down to 32 bits.
    if (bytes > 0xFFFFF || block_cost(bytes) > dos_free_bytes_)
        return nullptr;
    // An empty block still gets one real byte, so that it has an address of its own as the key in
    // heap_.
    void* block = std::calloc(bytes ? bytes : 1, 1);
    if (!block)
        return nullptr;
    dos_free_bytes_ -= block_cost(bytes);
    heap_[block] = bytes;
    return block;
}

void Machine::free(void* block) {
    // Null, or a pointer calloc() did not give out, is ignored. For a known block exactly the cost
    // calloc() took is given back, worked out from the size stored in heap_.
    auto it = heap_.find(block);
    if (it == heap_.end())
        return;
    dos_free_bytes_ += block_cost(it->second);
    std::free(block);
    heap_.erase(it);
}

// --- Environment and programs -------------------------------------------------------

void Machine::set_env(const std::string& name, const std::string& value) {
    // env_order_ holds each name once, in the order first set; a new value keeps the old place.
    // Both tables must hold the same names, since run_command() and exec() look each one up with
    // at(), which throws on a missing name.
    if (!env_.count(name))
        env_order_.push_back(name);
    env_[name] = value;
    env_changed_ = true;
}

void Machine::unset_env(const std::string& name) {
    env_.erase(name);
    std::erase(env_order_, name);
    env_changed_ = true;
}

bool Machine::process_env_unchanged() const {
    // Compares entry by entry, so a changed order counts as a change too. The last test catches a
    // list that has become shorter.
    size_t i = 0;
    for (char** e = environ; e && *e; ++e, ++i)
        if (i == process_env_.size() || process_env_[i] != *e)
            return false;
    return i == process_env_.size();
}

void Machine::copy_process_env() {
    env_.clear();
    env_order_.clear();
    process_env_.clear();
    for (char** e = environ; e && *e; ++e) {
        // Each entry is kept, even one without a name or '=' that is not passed to set_env();
        // otherwise the next comparison would find a difference.
        process_env_.emplace_back(*e);
        const char* eq = std::strchr(*e, '=');
        if (eq && eq != *e)
            set_env(std::string(*e, static_cast<size_t>(eq - *e)), eq + 1);
    }
    // Must come last: set_env() has set the flag for each variable copied.
    env_changed_ = false;
}

const char* Machine::getenv(const std::string& name) const {
    auto it = env_.find(name);
    // The pointer is into env_ and holds only until that variable is changed or removed, or the
    // environment is copied anew.
    return it == env_.end() ? nullptr : it->second.c_str();
}

std::string Machine::host_cwd() const {
    const Drive* d = drives_[current_drive_].get();
    if (!d || d->root_fd < 0)
        return ".";
    std::vector<std::string> components;
    if (!hostfs::split_dos_path("", d->cwd, components))
        return d->root_path;
    // Opened only to learn whether the folder can still be reached; if not, the drive's root is
    // used.
    int fd = hostfs::open_directory(names_, d->root_fd, components);
    if (fd < 0)
        return d->root_path;
    ::close(fd);
    return d->root_path + (components.empty() ? "" : "/" + hostfs::join(components));
}

// The host path of the program a DOS path names, found as every other path
// is: a link is followed only while it stays inside the drive, and the path
// given back is the file reached, with no link left in it. "" when there is
// no such plain file or it may not be run.
std::string Machine::program_host_path(const std::string& dos_path) {
    Resolved r;
    if (!resolve(dos_path, r, false) || !r.exists || r.name.empty() ||
        r.device != hostfs::Device::None)
        return "";
    int fd =
        hostfs::open_beneath(drives_[r.drive]->root_fd, r.parent_fd, r.parent, r.name, O_RDONLY, 0);
    if (fd < 0)
        return "";
    struct stat st {};
    char target[PATH_MAX];
    // The link names the file this descriptor really has open, so the path is that of the file
    // just checked and not of a second lookup.
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        n = readlink(link.c_str(), target, sizeof target - 1);
    ::close(fd);
    if (n <= 0)
        return "";
    // readlink() writes no closing zero, so the length comes from its result.
    std::string host(target, static_cast<size_t>(n));
    return ::access(host.c_str(), X_OK) == 0 ? host : "";
}

int Machine::run_command(const std::string& command) {
    const char* comspec = getenv("COMSPEC");
    // The tail is "/c " and the command in a 128-byte tail with its length
    // byte and the closing carriage return.
    std::string tail = "/c " + command;
    // 128 bytes less the length byte and the carriage return leave 126; "/c " takes 3 of them, so
    // the command may have 123 characters.
    if (!comspec || tail.size() > 126)
        return -1;
    if (refuse_programs_)
        return -1;
    std::string program = program_host_path(comspec);
    if (program.empty())
        return -1;

    std::vector<std::string> args{program};
    for (auto& word : split_tail(tail))
        args.push_back(word);
    // These pointers lead into the strings of `args`, which must not change or grow until the
    // program is started. The same holds for `envp` and `env`. Both lists end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (auto& name : env_order_)
        env.push_back(name + "=" + env_.at(name));
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string cwd = host_cwd();
    // Sets the folder in the new process only; this process stays where it is.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (console_)
        console_->suspend();
    pid_t pid = 0;
    // The error comes back as the result, not in errno.
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A signal can interrupt the wait, which is then taken up again.
    if (rc == 0)
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    if (console_)
        console_->resume();
    // Tested after resume(), so the console is given back when the start failed too.
    if (rc != 0)
        return -1;
    // A program that ended by a signal has no exit status and is reported as 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

int Machine::exec(const std::string& program, const std::string& arguments) {
    std::vector<std::string> places;
    bool has_path = program.find_first_of(":\\/") != std::string::npos;
    // The empty place tries the name as given, before the PATH folders. A name with a drive or
    // folder is looked for there alone.
    places.push_back("");
    if (!has_path)
        if (const char* path = getenv("PATH")) {
            std::string list = path;
            size_t start = 0;
            // With "C:\DOS;D:\" the places added are "C:\DOS\" and "D:\". Empty entries are
            // skipped. At the last entry `end` is the list's length, so `start` goes past it and
            // the loop ends.
            while (start <= list.size()) {
                size_t end = list.find(';', start);
                if (end == std::string::npos)
                    end = list.size();
                std::string dir = list.substr(start, end - start);
                if (!dir.empty())
                    places.push_back(dir.back() == '\\' ? dir : dir + "\\");
                start = end + 1;
            }
        }
    // Only the last part counts, so a dot in a folder name does not pass for an extension. With no
    // separator, npos + 1 is 0 and the whole name is taken.
    std::string base = program.substr(program.find_last_of(":\\/") + 1);
    std::vector<std::string> names;
    if (base.find('.') == std::string::npos)
        names = {program + ".COM", program + ".EXE"};
    else
        names = {program};

    if (refuse_programs_)
        return -1;
    // .COM and then .EXE are tried in one place before the next place is looked at.
    for (const auto& place : places)
        for (const auto& name : names) {
            std::string host = program_host_path(place + name);
            if (host.empty())
                continue;
            ProgramExec request;
            request.host_path = host;
            request.arguments = split_tail(arguments);
            request.host_directory = host_cwd();
            for (auto& n : env_order_)
                request.environment.push_back(n + "=" + env_.at(n));
            // A program that is found takes over from the caller, so success does not return; the
            // request carries the path, arguments, folder and variables with it. -1 means that
            // nothing was found.
            throw request;
        }
    return -1;
}

// --- Screen dump ---------------------------------------------------------------------

std::string Machine::dump_screen(bool with_attributes) const {
    return dump_cells(text_page(), with_attributes);
}

std::string Machine::screen_at_last_key() const {
    // Empty until the first key is taken after a restart.
    return key_taken_ ? dump_cells(cells_at_last_key_.data(), false) : "";
}

void Machine::put_cells(int row, int col, const std::string& text, uint8_t attribute) {
    uint32_t base = text_base();
    for (unsigned char c : text) {
        // Text is cut at column 79 and does not wrap; a start outside the 80x25 cells writes
        // nothing. Each byte of the text fills one cell, so it must be in the screen's code page
        // and not UTF-8.
        if (row < 0 || row > 24 || col < 0 || col > 79)
            break;
        memory_[base + (row * 80 + col) * 2] = c;
        memory_[base + (row * 80 + col) * 2 + 1] = attribute;
        ++col;
    }
}

} // namespace pc
