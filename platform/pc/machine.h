// Our PC: drives and media, DOS handles, the current drive and directories,
// real-mode memory with the text buffers and the BIOS data area, the BIOS
// video state, the keyboard queue, the interrupt handlers the installer
// installs, and the machine profile that the probes read.
//
// The installer reaches it only through install/dos.h; the launcher and
// the tests set it up and drive it through this class.
#pragma once

#include "platform/pc/console.h"
#include "platform/pc/drives.h"
#include "platform/pc/hostfs.h"
#include "platform/pc/profile.h"

#include "install/dos.h"

#include "platform/vga/vga.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pc {

// dos_exit unwinds to the launcher or the test with this.
struct ProgramExit {
    int status;
};

// dos_exec unwinds with this once the program has been found: the launcher
// restores the terminal and runs it in place of the installer.
struct ProgramExec {
    std::string host_path;
    std::vector<std::string> arguments; // without the program itself
    std::string host_directory;         // the current directory it starts in
    std::vector<std::string> environment;
};

// Host operations that fault injection can make fail.
enum class HostOp { Any, Open, Read, Write, Access, Rename, Delete, Close, Commit };

// A kill injected at a host operation unwinds with this: the program stops
// there, as a killed process does, with its files as far as it had got. The
// installer's own code never sees it; the test that armed it catches it.
struct ProgramKilled {
    int operation; // the host operation it stopped at, counted from the arming
};

class Machine {
  public:
    explicit Machine(const MachineProfile& profile = default_profile());
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // --- Set-up ----------------------------------------------------------
    // A fixed disk: one folder. Throws std::invalid_argument when the letter
    // is not A-Z, is mapped already, or the folder cannot be opened.
    void map_fixed(char letter, const std::string& folder);
    // A removable drive with its media; the first one is inserted (none when
    // the list is empty).
    void map_removable(char letter, const std::vector<Medium>& media);
    // The current drive and directory at start ("A:\" or "C:\SUB\DIR").
    // Returns false when the drive is not mapped or the directory is missing.
    bool set_start(const std::string& dos_directory);
    // The machine as at power-on, cheaply, for one run after another (a
    // fuzzer's inputs): files closed, the heap and memory as the constructor
    // leaves them, no keys, handlers, faults or break, the environment a new
    // copy of the process's; the drives stay mapped with their first medium
    // in and every current directory at the root, the current drive A:
    // (set_start again). The console stays attached.
    void restart();
    void attach_console(Console* console) { console_ = console; }
    Console* console() const { return console_; }
    const MachineProfile& profile() const { return profile_; }

    // The DOS environment: starts as a copy of the process environment.
    void set_env(const std::string& name, const std::string& value);
    void unset_env(const std::string& name);

    // With refusal on, no program of the distribution runs: the interpreter
    // of a command and a program started in place of the installer are
    // reported as ones that cannot be started.
    void refuse_programs(bool refuse) { refuse_programs_ = refuse; }

    // --- Keyboard ------------------------------------------------------------
    // A BIOS key code: scan code in the high byte, character in the low byte.
    void type_key(uint16_t bios_code);
    // Every character of `text` as an ordinary key.
    void type_text(const std::string& text);
    size_t keys_queued() const { return keys_.size(); }
    // The screen (as dump_screen gives it) when the program last took a key:
    // what the user answered last. Empty before the first key.
    std::string screen_at_last_key() const;
    // Ctrl-Break: reaches the installed handler at the next DOS call.
    void request_break() { break_pending_ = true; }
    bool break_pending() const { return break_pending_; }
    // A stop from outside: reaches the installed stop handler at the next DOS
    // call (or key wait), which ends the program through its own exit.
    void request_stop() { stop_pending_ = true; }
    bool stop_pending() const { return stop_pending_; }

    // --- What the program reports ----------------------------------------------
    // The wait the program announced for the key it reads next; its texts
    // are copied. Kind DOS_WAIT_NONE once a key has been taken.
    struct Wait {
        DosWaitKind kind = DOS_WAIT_NONE;
        std::string message;
        char drive = 0;
        std::string label, file, field; // label and file: "" when none
        bool has_label = false, has_file = false;
        std::vector<std::string> items;
        int current = 0;
    };
    const Wait& current_wait() const { return wait_; }
    void announce_wait(const DosWait& wait);
    // How the program said its run ended, when it has.
    struct EndReport {
        DosEnd end = DOS_END_FAILED;
        std::string message;
        uint64_t after_keys = 0; // keys_taken() when it was reported
    };
    // The keys the program has taken since the start.
    uint64_t keys_taken() const { return keys_taken_; }
    const std::optional<EndReport>& reported_end() const { return end_; }
    void report_end(DosEnd end, const char* message);

    // --- Media and faults ----------------------------------------------------
    // Puts the next medium of a removable drive in (after the last: the first).
    // Returns the index now inserted, or -1 when the drive has no media.
    int next_medium(char letter);
    // The Ctrl-F4 key: the next medium into the first removable drive that
    // has more than one, else the first removable drive. Returns its letter,
    // or 0 when there is no removable drive.
    char change_medium();
    void eject(char letter);
    bool insert(char letter, int index);
    void set_write_protected(char letter, bool on);
    // Leaves only `bytes_left` free on the inserted medium: writes beyond it
    // are short, as on a full disk.
    void fill_medium(char letter, uint32_t bytes_left);
    // The `count`-th host operation of that kind from now fails (1 = the next).
    void fail_host_op(HostOp op, int count);
    // From the `count`-th write on (1 = the next) the host takes no more bytes,
    // as when its disk or the user's quota is exhausted, while the free space
    // it reports stays as it was.
    void refuse_host_writes_from(int count) { writes_refused_from_ = count; }
    // A fault set by fail_host_op is still to come.
    bool host_fault_armed() const { return !faults_.empty(); }
    // The program is killed at the `count`-th host operation of any kind
    // from now, before that operation takes place.
    void kill_at_host_op(int count);
    const Drive* drive(char letter) const;
    // Damage met on image media, each once: "disk1.img: the cluster chain of
    // README.TXT loops". Each also reached the program as a general failure.
    const std::vector<std::string>& medium_faults() const { return medium_faults_; }
    std::vector<char> mapped_drives() const;
    std::string describe_drive(char letter) const;

    // --- Screen --------------------------------------------------------------
    // The text page the BIOS shows: 80x25 cells of character and attribute.
    const uint8_t* text_page() const;
    int cursor_row() const { return cursor_row_; }
    int cursor_col() const { return cursor_col_; }
    uint16_t cursor_shape() const { return cursor_shape_; }
    bool cursor_hidden() const;
    uint8_t video_mode() const { return video_mode_; }
    // The 80x25 buffer as UTF-8 lines; with attributes, each line is followed
    // by a line of two hex digits per cell.
    std::string dump_screen(bool with_attributes = false) const;
    // Writes a string into the text page directly (start-up notes, tests).
    void put_cells(int row, int col, const std::string& text, uint8_t attribute);

    // --- The services of dos.h -----------------------------------------------
    int open(const std::string& path, DosAccess access, DosTranslation translation);
    int create(const std::string& path, DosTranslation translation);
    int read(int handle, void* buffer, unsigned count);
    int write(int handle, const void* buffer, unsigned count);
    int64_t seek(int handle, int32_t offset, DosSeek from);
    int close(int handle);
    int commit(int handle);
    int truncate(int handle);
    int rename(const std::string& from, const std::string& to);
    int remove(const std::string& path);
    int access(const std::string& path);
    int64_t get_ftime(int handle);
    int set_ftime(int handle, uint16_t date, uint16_t time);
    int find_first(const std::string& path, uint8_t attribute_mask, DosFindData* found);
    int write_line(int handle, const char* text);

    int current_drive() const { return current_drive_; }
    void select_drive(int drive);
    int getcwd(int drive, char* path, size_t size);
    int mkdir(const std::string& path);
    int chdir(const std::string& path);
    DosDiskFree disk_free(int drive);
    // Whether drive `drive` (0 = A) holds the disk it held when `mark` was
    // taken, by the drive's count of disk changes; `mark` becomes the count.
    int disk_unchanged(int drive, uint32_t& mark);
    FarPointer get_vector(uint8_t interrupt) const;
    int allocate(uint16_t paragraphs, uint16_t* result);
    void* calloc(size_t count, size_t size);
    void free(void* block);

    const char* getenv(const std::string& name) const;
    int run_command(const std::string& command);
    int exec(const std::string& program, const std::string& arguments);
    void write_console(const char* text, size_t length);
    int key_waiting();
    uint8_t read_key_dos();
    void set_critical_handler(DosCriticalHandler handler) { critical_handler_ = handler; }
    void set_break_handler(DosBreakHandler handler) { break_handler_ = handler; }
    void set_stop_handler(DosStopHandler handler) { stop_handler_ = handler; }
    [[noreturn]] void exit(int status);

    void bios_int(uint8_t interrupt, BiosRegs& regs);
    uint8_t peek(uint16_t segment, uint16_t offset) const;
    void poke(uint16_t segment, uint16_t offset, uint8_t value);
    // `count` bytes from segment:offset on, the offset wrapping at 64 KB as
    // byte by byte.
    void peek_block(uint16_t segment, uint16_t offset, uint8_t* out, size_t count) const;
    void poke_block(uint16_t segment, uint16_t offset, const uint8_t* in, size_t count);
    uint8_t port_in(uint16_t port);
    void port_out(uint16_t port, uint8_t value);
    uint16_t flags_roundtrip(uint16_t flags) const;

    // Every DOS service starts here: the console gets its poll, and a
    // pending Ctrl-Break reaches the installed handler.
    void dos_entry();

  private:
    struct OpenFile;
    struct Resolved;

    // Paths.
    // `beside`: a path resolved before in the same call, whose folder is
    // taken again without a second look when `dos_path` names the same one.
    bool resolve(const std::string& dos_path, Resolved& out, bool for_write,
                 const Resolved* beside = nullptr);
    bool critical(int drive, uint8_t code);
    bool medium_ready(int drive, bool for_write);
    bool handle_medium_ready(const OpenFile& file, bool for_write);
    void open_root(Drive& drive);
    // Media that are images (image_media.cpp): the same services on the
    // image's volume.
    void open_image(Drive& drive);
    bool image_failure(int drive, const std::string& what);
    void note_medium_fault(int drive, const std::string& what);
    bool image_ok(int drive, fat::Status status);
    bool write_back(int drive);
    bool resolve_on_image(Resolved& r, std::vector<std::string>& components);
    int image_open(Resolved& r, std::unique_ptr<OpenFile> file);
    int image_create(Resolved& r, std::unique_ptr<OpenFile> file);
    int64_t image_read(OpenFile& file, void* buffer, size_t count);
    bool image_write(OpenFile& file, const char* data, size_t count, size_t& done);
    int64_t image_seek(OpenFile& file, int32_t offset, DosSeek from);
    int image_truncate(OpenFile& file);
    int image_close(OpenFile& file);
    int image_rename(Resolved& from, Resolved& to);
    int image_remove(Resolved& r);
    int image_find(Resolved& r, uint8_t attribute_mask, DosFindData* found);
    int image_mkdir(Resolved& r);
    DosDiskFree image_disk_free(const Drive& drive);
    // Bytes of a handle's file from its position: the host's read, or the image's.
    int64_t raw_read(OpenFile& file, void* buffer, size_t count);
    uint64_t limited_total(const Drive& drive) const;
    uint64_t used_bytes(const Drive& drive, uint32_t cluster) const;
    std::string program_host_path(const std::string& dos_path);
    std::string host_cwd() const;
    bool host_fault(HostOp op);
    bool process_env_unchanged() const;
    void copy_process_env();
    OpenFile* file(int handle);
    // A text handle's next byte from its read-ahead, or one of these.
    static constexpr int end_of_data = -1;
    static constexpr int read_failed = -2;
    static constexpr size_t read_ahead_bytes = 4096;
    int next_text_byte(OpenFile& file);
    void drop_read_ahead(OpenFile& file);
    int new_handle(std::unique_ptr<OpenFile> file);
    // One try of a create: a handle, -1, or retry_create when the folder's
    // index turned out older than the folder (a name it lacks taken, or one
    // it holds gone, on the host meanwhile); only before `looked_again`.
    static constexpr int retry_create = -2;
    int create_at(const std::string& path, DosTranslation translation, bool looked_again);

    // BIOS.
    void video_int(BiosRegs& regs);
    void keyboard_int(BiosRegs& regs);
    void set_video_mode(uint8_t mode);
    void scroll_up(uint8_t lines, uint8_t attribute, int top, int left, int bottom, int right);
    void teletype(uint8_t ch);
    uint32_t text_base() const;
    uint16_t wait_bios_key();
    void deliver_break();
    void deliver_stop();
    void install_memory_image();
    // Puts in the video board's graphics registers as at power-on.
    void reset_graphics();
    // Zeroes what has been written to memory since the last restart.
    void clear_written_memory();

    MachineProfile profile_;
    Console* console_ = nullptr;
    std::array<std::unique_ptr<Drive>, 26> drives_;
    int current_drive_ = 0;
    std::map<int, std::unique_ptr<OpenFile>> files_;
    mutable hostfs::NameIndex names_; // a cache of the folders' names, case-blind
    std::vector<uint8_t> memory_;     // the first megabyte
    // The 4 KB pages of memory_ that poke has written since the last
    // restart. Everything else written is the BIOS's own: the data area, the
    // text pages and the image install_memory_image puts in.
    static constexpr uint32_t memory_page_bytes = 0x1000;
    std::bitset<0x100000 / memory_page_bytes> poked_pages_;
    std::deque<uint16_t> keys_;
    // The text page when the program last took a key, kept as cells: a
    // dump for every key would cost more than the key itself.
    std::array<uint8_t, 80 * 25 * 2> cells_at_last_key_{};
    bool key_taken_ = false;
    std::map<std::string, std::string> env_;
    std::vector<std::string> env_order_;
    // The process environment as env_ was last copied from it, entry by
    // entry; a restart copies it again only when it or env_ has changed.
    std::vector<std::string> process_env_;
    bool env_changed_ = true;
    std::map<void*, size_t> heap_;
    uint32_t dos_free_bytes_;

    uint8_t video_mode_ = 3;
    int cursor_row_ = 0;
    int cursor_col_ = 0;
    uint16_t cursor_shape_ = 0x0607;
    // The EGA or VGA board's registers, which the probes reach through the
    // ports; none on the other boards.
    std::optional<vga::Adapter> graphics_;
    uint8_t retrace_toggle_ = 0;
    std::string ansi_sequence_; // an escape sequence the ANSI driver is reading
    bool in_escape_ = false;

    DosCriticalHandler critical_handler_ = nullptr;
    DosBreakHandler break_handler_ = nullptr;
    bool break_pending_ = false;
    bool in_break_ = false;
    DosStopHandler stop_handler_ = nullptr;
    bool stop_pending_ = false;
    bool in_stop_ = false;
    Wait wait_;
    uint64_t keys_taken_ = 0;
    std::optional<EndReport> end_;
    bool refuse_programs_ = false;
    std::map<HostOp, int> faults_;
    // The host time of the DOS stamp set last.
    struct Stamp {
        bool known = false;
        uint16_t date = 0, time = 0;
        std::time_t host = 0;
    } last_stamp_;
    std::time_t host_time(uint16_t date, uint16_t time);
    std::vector<std::string> medium_faults_;
    int kill_countdown_ = 0;      // 0: no kill armed
    int writes_refused_from_ = 0; // 0: the host takes every write
    int kill_at_ = 0;
};

// The machine behind the free functions of dos.h. The launcher or a test binds
// one before the installer runs; nothing else keeps a machine.
void bind(Machine* machine);
Machine& bound_machine();

} // namespace pc
