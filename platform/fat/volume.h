// A FAT12 or FAT16 volume held in memory: the boot sector's parameters, the
// FAT, the root directory and the directories and files below it, read and
// changed as DOS does on a diskette. The volume checks what it walks: a chain
// that loops, leaves the data area or ends before its file does is damage,
// reported with what was met, never followed. Changes mark the sectors they
// touch, so that the owner of the image file writes back only those.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fat {

// The parameters the boot sector gives, checked against the image's size.
struct Layout {
    uint32_t bytes_per_sector = 0;
    uint32_t sectors_per_cluster = 0;
    uint32_t reserved_sectors = 0;
    uint32_t fat_count = 0;
    uint32_t root_entries = 0;
    uint32_t total_sectors = 0;
    uint32_t sectors_per_fat = 0;
    uint32_t first_root_sector = 0;
    uint32_t first_data_sector = 0;
    uint32_t clusters = 0; // cluster numbers run from 2 to clusters + 1
    bool fat16 = false;
    uint32_t cluster_bytes() const { return bytes_per_sector * sectors_per_cluster; }
};

// The root directory, as a directory's first cluster.
inline constexpr uint32_t root_directory = 0;

// A directory entry as found, with where it lies: the first cluster of its
// directory (root_directory for the root) and its index in that directory.
struct Entry {
    std::string name; // "NAME.EXT" as stored
    uint8_t attributes = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t first_cluster = 0;
    uint32_t size = 0;
    uint32_t directory = root_directory;
    uint32_t index = 0;
    bool is_directory() const { return attributes & 0x10; }
};

enum class Status : uint8_t {
    Ok,
    NotFound, // no such name (or no such directory on the way)
    Exists,   // the new name is taken
    Denied,   // read-only, a directory where a file is wanted, or the reverse
    Full,     // no free cluster, or no free entry in the root directory
    Damaged,  // the volume's structures do not hold together: see damage()
};

// A DOS name component ("readme.txt") as the 11 bytes of a directory entry,
// upper case, the base cut at 8 and the extension at 3 as DOS cuts them.
// Nothing for a name DOS refuses (empty, a second dot, a space).
std::optional<std::array<char, 11>> short_name(const std::string& component);

class Volume {
  public:
    // Reads the boot sector of `image`: the volume, or nothing with why the
    // image is no FAT12 or FAT16 volume in `error`.
    static std::optional<Volume> parse(std::vector<uint8_t> image, std::string& error);

    const Layout& layout() const { return layout_; }
    // Free clusters, counted in the first FAT.
    uint32_t free_clusters() const;
    const std::vector<uint8_t>& image() const { return image_; }
    // What the last Damaged result met, in words ("the cluster chain of
    // \DATA\FILE.DAT loops").
    const std::string& damage() const { return damage_; }

    // --- Finding ----------------------------------------------------------
    // The directory reached by `components` from the root: its first cluster.
    Status directory(const std::vector<std::string>& components, uint32_t& first_cluster);
    // The entry of `name` in the directory; volume labels and long-name parts
    // are no entries.
    Status find(uint32_t directory, const std::string& name, Entry& out);
    // Every entry of the directory, "." and ".." included.
    Status list(uint32_t directory, std::vector<Entry>& out);

    // --- Files ------------------------------------------------------------
    // A new empty file in the directory (the name must be free).
    Status create(uint32_t directory, const std::string& name, uint8_t attributes, uint16_t date,
                  uint16_t time, Entry& out);
    // Up to `count` bytes from `offset`; `got` is short at the end of the file.
    Status read(const Entry& file, uint32_t offset, void* buffer, uint32_t count, uint32_t& got);
    // Writes at `offset`, growing the file as needed; when the clusters run
    // out `written` is short, as on a full disk. The entry is updated.
    Status write(Entry& file, uint32_t offset, const void* data, uint32_t count, uint32_t& written);
    // Cuts the file at `size` (never longer) and frees the clusters beyond.
    Status truncate(Entry& file, uint32_t size);
    // Stores the entry's date and time (and its size and first cluster).
    Status store(const Entry& entry);
    // Deletes a file: its clusters are freed, its entry marked free.
    Status remove(const Entry& file);
    // Gives an entry a new name, in its directory or (a file) in another.
    Status rename(const Entry& entry, uint32_t directory, const std::string& name);
    Status make_directory(uint32_t parent, const std::string& name, uint16_t date, uint16_t time);

    // The byte ranges changed since the last call, in order, merged.
    std::vector<std::pair<uint32_t, uint32_t>> take_changes();

  private:
    explicit Volume(std::vector<uint8_t> image, const Layout& layout);

    uint32_t fat_entry(uint32_t cluster) const;
    void set_fat_entry(uint32_t cluster, uint32_t value);
    bool end_of_chain(uint32_t value) const;
    // The clusters of a chain, checked; `what` names its owner for damage().
    Status chain(uint32_t first, const std::string& what, std::vector<uint32_t>& out);
    // A new directory entry at `slot`: its 11-character stored name, the
    // attributes, the date and time, the first cluster; the rest zero.
    void put_slot(uint8_t* slot, const char* stored_name, uint8_t attributes, uint16_t date,
                  uint16_t time, uint32_t first_cluster);
    // A file's chain, checked, and long enough for its size.
    Status file_chain(const Entry& file, std::vector<uint32_t>& out);
    // A free cluster, marked as the end of a chain; 0 when there is none.
    uint32_t allocate();
    void free_chain(const std::vector<uint32_t>& clusters);
    uint32_t cluster_offset(uint32_t cluster) const;
    // The byte offsets of every 32-byte slot of a directory.
    Status slots(uint32_t directory, std::vector<uint32_t>& out);
    // The stored 8.3 form of `name` for a new entry of `directory`: Exists when
    // an entry has it already, NotFound when it is no DOS name.
    Status name_for_new_entry(uint32_t directory, const std::string& name,
                              std::array<char, 11>& stored);
    // Calls `visit(offset, index)` for each entry of `directory` in use (not
    // free, not a long-name part, not the volume label) until it returns true.
    Status live_entries(uint32_t directory,
                        const std::function<bool(uint32_t offset, uint32_t index)>& visit);
    // A free slot in the directory, extending a subdirectory when it is full.
    Status free_slot(uint32_t directory, uint32_t& offset, uint32_t& index);
    Entry entry_at(uint32_t offset, uint32_t directory, uint32_t index) const;
    Status check_entry(const Entry& entry);
    Status slot_of(const Entry& entry, uint32_t& offset);
    // Marks the long-name parts just before slot `index` free.
    void drop_long_name(const std::vector<uint32_t>& slot_offsets, uint32_t index);
    void touch(uint32_t offset, uint32_t length);
    Status damaged(std::string what);

    std::vector<uint8_t> image_;
    Layout layout_;
    std::string damage_;
    std::vector<std::pair<uint32_t, uint32_t>> changes_;
};

} // namespace fat
