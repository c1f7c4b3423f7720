/*
 * Parses a FAT12 or FAT16 image, then walks and edits it in place in one byte vector. The boot
 * sector's numbers become a checked Layout, from which the offsets of FAT entries, clusters and
 * directory slots are computed. A directory is first flattened to a list of slot offsets and a
 * file to a list of clusters, and the work is done on those lists. An Entry is a copy of a slot
 * plus the directory and index that find it again, so a changed copy reaches the image through
 * store. Edits record their byte ranges until take_changes hands them over.
 */
#include "platform/fat/volume.h"

#include <algorithm>
#include <cstring>

namespace fat {

namespace {

constexpr uint8_t attr_read_only = 0x01;
constexpr uint8_t attr_volume = 0x08;
constexpr uint8_t attr_directory = 0x10;
// This value contains the volume bit, so it is compared as a whole to tell a long-name part from a
// volume label.
constexpr uint8_t attr_long_name = 0x0F;
constexpr uint8_t free_mark = 0xE5;
constexpr uint32_t slot_bytes = 32;

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
    // Each byte is widened before the shift: as a plain int, a top byte of 80h or more shifted by
    // 24 would run into the sign bit.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
// Keeps the low 16 bits of v and drops the rest; put32 relies on this for its lower half.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

bool power_of_two(uint32_t v) {
    // Zero has to be ruled out by itself, since 0 & (0 - 1) is 0 as well. This is also what
    // rejects a boot sector with 0 sectors per cluster.
    return v && !(v & (v - 1));
}

std::string stored_name(const uint8_t* slot) {
    std::string base(reinterpret_cast<const char*>(slot), 8);
    std::string ext(reinterpret_cast<const char*>(slot + 8), 3);
    if (!base.empty() && static_cast<uint8_t>(base[0]) == 0x05)
        base[0] = static_cast<char>(free_mark);
    // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // field is erased.
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    return ext.empty() ? base : base + "." + ext;
}

} // namespace

// Lays the name out in blank-padded fields: "readme.markdown" becomes "README  MAR". Two long
// names can therefore give the same 11 bytes and count as one name in find.
std::optional<std::array<char, 11>> short_name(const std::string& component) {
    std::array<char, 11> out;
    out.fill(' ');
    size_t dot = component.find('.');
    std::string base = component.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : component.substr(dot + 1);
    if (base.empty() || ext.find('.') != std::string::npos)
        return std::nullopt;
    // The cast matters where char is signed: bytes from 80h up would be negative there and be
    // refused as control characters.
    for (char c : component)
        if (c == ' ' || static_cast<unsigned char>(c) < 0x20)
            return std::nullopt;
    // Changes ASCII letters only; bytes from 80h up are stored as given.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    for (size_t i = 0; i < base.size() && i < 8; ++i)
        out[i] = upper(base[i]);
    for (size_t i = 0; i < ext.size() && i < 3; ++i)
        out[8 + i] = upper(ext[i]);
    // A first byte of E5h marks a free entry; DOS stores such a name with 05h.
    if (static_cast<uint8_t>(out[0]) == free_mark)
        out[0] = 0x05;
    return out;
}

// Checks run in order of dependence: each later step divides by, subtracts or multiplies numbers
// that an earlier one has bounded. On a 1.44 MB diskette with 2880 sectors, 1 reserved, 2 FATs of
// 9 and 224 root entries, the root starts at sector 19 and takes 14, data starts at 33, and 2847
// clusters make it FAT12.
std::optional<Volume> Volume::parse(std::vector<uint8_t> image, std::string& error) {
    if (image.size() < 512) {
        error = "too short for a boot sector";
        return std::nullopt;
    }
    const uint8_t* b = image.data();
    Layout l;
    l.bytes_per_sector = le16(b + 11);
    l.sectors_per_cluster = b[13];
    l.reserved_sectors = le16(b + 14);
    l.fat_count = b[16];
    l.root_entries = le16(b + 17);
    // The 16-bit sector count is 0 when the number does not fit it; the 32-bit field then holds
    // the count.
    l.total_sectors = le16(b + 19) ? le16(b + 19) : le32(b + 32);
    l.sectors_per_fat = le16(b + 22);
    if (l.bytes_per_sector < 128 || l.bytes_per_sector > 4096 ||
        !power_of_two(l.bytes_per_sector) || !power_of_two(l.sectors_per_cluster) ||
        l.reserved_sectors == 0 || l.fat_count == 0 || l.fat_count > 4 || l.root_entries == 0 ||
        l.sectors_per_fat == 0) {
        error = "its boot sector holds no valid BIOS parameter block";
        return std::nullopt;
    }
    // Multiplied in 64 bits so that a large sector count cannot wrap and pass the test below. An
    // image longer than described is accepted.
    uint64_t described = uint64_t{l.total_sectors} * l.bytes_per_sector;
    if (image.size() < described) {
        error = "it holds " + std::to_string(image.size()) +
                " bytes where its boot sector describes " + std::to_string(described);
        return std::nullopt;
    }
    // Rounded up to whole sectors: 112 entries of 32 bytes are 3584 bytes, which is 7 sectors of
    // 512.
    uint32_t root_sectors =
        (l.root_entries * slot_bytes + l.bytes_per_sector - 1) / l.bytes_per_sector;
    l.first_root_sector = l.reserved_sectors + l.fat_count * l.sectors_per_fat;
    l.first_data_sector = l.first_root_sector + root_sectors;
    // The first comparison must come before the subtraction, which is unsigned and would wrap to a
    // huge data area.
    if (l.total_sectors <= l.first_data_sector ||
        (l.total_sectors - l.first_data_sector) / l.sectors_per_cluster == 0) {
        error = "its boot sector leaves no room for a data area";
        return std::nullopt;
    }
    l.clusters = (l.total_sectors - l.first_data_sector) / l.sectors_per_cluster;
    // 65524 is the highest cluster count of FAT16; beyond it a volume is FAT32, which has another
    // layout.
    if (l.clusters >= 65525) {
        error = "it is no FAT12 or FAT16 volume";
        return std::nullopt;
    }
    // The cluster count alone decides the entry width: 4084 clusters are FAT12, 4085 are FAT16.
    l.fat16 = l.clusters >= 4085;
    // Two more entries than clusters are needed because entries 0 and 1 belong to no cluster. The
    // 12-bit size is rounded up, which keeps the two-byte access to the last entry inside the
    // table.
    uint64_t fat_needed =
        l.fat16 ? (uint64_t{l.clusters} + 2) * 2 : ((uint64_t{l.clusters} + 2) * 3 + 1) / 2;
    if (fat_needed > uint64_t{l.sectors_per_fat} * l.bytes_per_sector) {
        error = "its FAT is too small for its clusters";
        return std::nullopt;
    }
    return Volume(std::move(image), l);
}

Volume::Volume(std::vector<uint8_t> image, const Layout& layout)
    : image_(std::move(image)), layout_(layout) {}

// Keeps the words for damage() and returns the status, so that a check can report and leave in one
// statement. A later success does not clear them.
Status Volume::damaged(std::string what) {
    damage_ = std::move(what);
    return Status::Damaged;
}

// Records a half-open range: the second number is the first byte after the change. Code that
// writes to image_ has to call this, or the change is absent from take_changes.
void Volume::touch(uint32_t offset, uint32_t length) {
    changes_.emplace_back(offset, offset + length);
}

// Sorting by start lets one pass merge the ranges, as each can then only meet the last one kept.
// The record is emptied, so a second call with no edits between returns nothing.
std::vector<std::pair<uint32_t, uint32_t>> Volume::take_changes() {
    std::sort(changes_.begin(), changes_.end());
    std::vector<std::pair<uint32_t, uint32_t>> merged;
    for (const auto& range : changes_) {
        // Ranges that merely touch are joined too: 0 to 512 and 512 to 1024 become 0 to 1024.
        if (!merged.empty() && range.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    changes_.clear();
    return merged;
}

// --- The FAT ----------------------------------------------------------------------

uint32_t Volume::fat_entry(uint32_t cluster) const {
    uint32_t base = layout_.reserved_sectors * layout_.bytes_per_sector;
    if (layout_.fat16)
        return le16(&image_[base + cluster * 2]);
    // Two 12-bit entries share three bytes. Cluster 4 starts at byte 6 and takes the low 12 bits
    // of its pair; cluster 5 starts at byte 7 and takes the high 12 bits.
    uint32_t pair = le16(&image_[base + cluster * 3 / 2]);
    return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}

// Writes the entry to every copy of the FAT to keep them alike, though fat_entry reads just the
// first.
void Volume::set_fat_entry(uint32_t cluster, uint32_t value) {
    for (uint32_t copy = 0; copy < layout_.fat_count; ++copy) {
        uint32_t base =
            (layout_.reserved_sectors + copy * layout_.sectors_per_fat) * layout_.bytes_per_sector;
        if (layout_.fat16) {
            put16(&image_[base + cluster * 2], value);
            touch(base + cluster * 2, 2);
            continue;
        }
        uint8_t* p = &image_[base + cluster * 3 / 2];
        uint32_t pair = le16(p);
        // The four bits outside this entry belong to its neighbour and are kept. Setting cluster 5
        // to FFFh turns a pair of 0003h into FFF3h, where the 3 is the top of cluster 4's entry.
        pair = cluster & 1 ? (pair & 0x000F) | (value & 0xFFF) << 4
                           : (pair & 0xF000) | (value & 0xFFF);
        put16(p, pair);
        touch(base + cluster * 3 / 2, 2);
    }
}

bool Volume::end_of_chain(uint32_t value) const {
    // A range of values ends a chain, not one. The bad-cluster mark just below it is no end: it
    // exceeds the highest cluster number of its FAT type, so chain reports it as leaving the data
    // area.
    return value >= (layout_.fat16 ? 0xFFF8u : 0xFF8u);
}

uint32_t Volume::free_clusters() const {
    uint32_t count = 0;
    for (uint32_t c = 2; c < layout_.clusters + 2; ++c)
        count += fat_entry(c) == 0;
    return count;
}

// Collects the clusters in file order. A first cluster of 0 is an empty chain and no error, as an
// empty file owns no cluster. On damage, out holds what was walked so far.
Status Volume::chain(uint32_t first, const std::string& what, std::vector<uint32_t>& out) {
    out.clear();
    if (first == 0)
        return Status::Ok;
    uint32_t cluster = first;
    for (;;) {
        // Tested before fat_entry is called, since that indexes the image without a check of its
        // own.
        if (cluster < 2 || cluster > layout_.clusters + 1)
            return damaged("the cluster chain of " + what + " leaves the data area");
        // A chain without repeats has at most as many members as there are clusters, so one more
        // proves a loop. No set of visited clusters is needed.
        if (out.size() >= layout_.clusters)
            return damaged("the cluster chain of " + what + " loops");
        out.push_back(cluster);
        uint32_t next = fat_entry(cluster);
        if (end_of_chain(next))
            return Status::Ok;
        if (next == 0)
            return damaged("the cluster chain of " + what + " runs into a free cluster");
        cluster = next;
    }
}

Status Volume::file_chain(const Entry& file, std::vector<uint32_t>& out) {
    if (Status s = chain(file.first_cluster, file.name, out); s != Status::Ok)
        return s;
    // A chain longer than the size is accepted; just a shorter one is damage. This is what lets
    // read and write index the list by position / cluster_bytes below the file's size.
    if (uint64_t{out.size()} * layout_.cluster_bytes() < file.size)
        return damaged("the cluster chain of " + file.name + " is shorter than its size");
    return Status::Ok;
}

// Takes the lowest free cluster. Marking it at once keeps a second call from returning it before
// the caller has linked it. 0 can mean none because cluster numbers start at 2.
uint32_t Volume::allocate() {
    for (uint32_t c = 2; c < layout_.clusters + 2; ++c)
        if (fat_entry(c) == 0) {
            set_fat_entry(c, layout_.fat16 ? 0xFFFF : 0xFFF);
            return c;
        }
    return 0;
}

// Needs the list gathered beforehand: zeroing an entry destroys the link to the next cluster.
void Volume::free_chain(const std::vector<uint32_t>& clusters) {
    for (uint32_t c : clusters)
        set_fat_entry(c, 0);
}

uint32_t Volume::cluster_offset(uint32_t cluster) const {
    // Cluster 2 is the first of the data area, so a number below 2 must not get here. With data at
    // sector 33 and one 512-byte sector per cluster, cluster 5 lies at (33 + 3) * 512 = 18432.
    return (layout_.first_data_sector + (cluster - 2) * layout_.sectors_per_cluster) *
           layout_.bytes_per_sector;
}

// --- Directories ------------------------------------------------------------------

Status Volume::slots(uint32_t directory, std::vector<uint32_t>& out) {
    out.clear();
    // The root is a fixed run of sectors with no chain in the FAT; a subdirectory is walked like a
    // file.
    if (directory == root_directory) {
        uint32_t base = layout_.first_root_sector * layout_.bytes_per_sector;
        for (uint32_t i = 0; i < layout_.root_entries; ++i)
            out.push_back(base + i * slot_bytes);
        return Status::Ok;
    }
    std::vector<uint32_t> clusters;
    if (Status s = chain(directory, "a directory", clusters); s != Status::Ok)
        return s;
    uint32_t per_cluster = layout_.cluster_bytes() / slot_bytes;
    for (uint32_t c : clusters)
        for (uint32_t i = 0; i < per_cluster; ++i)
            out.push_back(cluster_offset(c) + i * slot_bytes);
    return Status::Ok;
}

// Copies the fields unchecked; find passes the result to check_entry, while list does not. The
// index is the slot's place in the whole directory, free and skipped slots included, as slot_of
// expects.
Entry Volume::entry_at(uint32_t offset, uint32_t directory, uint32_t index) const {
    const uint8_t* p = &image_[offset];
    Entry e;
    e.name = stored_name(p);
    e.attributes = p[11];
    e.time = le16(p + 22);
    e.date = le16(p + 24);
    e.first_cluster = le16(p + 26);
    e.size = le32(p + 28);
    e.directory = directory;
    e.index = index;
    return e;
}

Status Volume::check_entry(const Entry& e) {
    if (e.first_cluster != 0 && (e.first_cluster < 2 || e.first_cluster > layout_.clusters + 1))
        return damaged("the entry of " + e.name + " points past the data area");
    // A directory is exempt because its size field is not used for its length.
    if (!e.is_directory() && e.first_cluster == 0 && e.size != 0)
        return damaged("the cluster chain of " + e.name + " is shorter than its size");
    return Status::Ok;
}

Status Volume::live_entries(uint32_t directory,
                            const std::function<bool(uint32_t offset, uint32_t index)>& visit) {
    std::vector<uint32_t> offsets;
    if (Status s = slots(directory, offsets); s != Status::Ok)
        return s;
    for (uint32_t i = 0; i < offsets.size(); ++i) {
        const uint8_t* p = &image_[offsets[i]];
        // A first byte of 0 ends the directory: the slots after it are not looked at, whatever
        // they hold.
        if (p[0] == 0)
            break;
        if (p[0] == free_mark || p[11] == attr_long_name || (p[11] & attr_volume))
            continue;
        if (visit(offsets[i], i))
            break;
    }
    return Status::Ok;
}

Status Volume::list(uint32_t directory, std::vector<Entry>& out) {
    out.clear();
    return live_entries(directory, [&](uint32_t offset, uint32_t index) {
        out.push_back(entry_at(offset, directory, index));
        return false;
    });
}

Status Volume::find(uint32_t directory, const std::string& name, Entry& out) {
    auto wanted = short_name(name);
    if (!wanted)
        return Status::NotFound;
    bool found = false;
    // Compares the stored bytes, so letter case and characters beyond 8 and 3 make no difference.
    // The entry is checked after the search, so a bad entry under another name does not hinder
    // this one.
    if (Status s = live_entries(directory,
                                [&](uint32_t offset, uint32_t index) {
                                    if (std::memcmp(&image_[offset], wanted->data(), 11) != 0)
                                        return false;
                                    out = entry_at(offset, directory, index);
                                    return found = true;
                                });
        s != Status::Ok)
        return s;
    return found ? check_entry(out) : Status::NotFound;
}

Status Volume::directory(const std::vector<std::string>& components, uint32_t& first_cluster) {
    first_cluster = root_directory;
    for (const std::string& component : components) {
        Entry e;
        if (Status s = find(first_cluster, component, e); s != Status::Ok)
            return s;
        if (!e.is_directory())
            return Status::NotFound;
        // ".." of a directory just below the root names the root as 0.
        first_cluster = e.first_cluster;
    }
    return Status::Ok;
}

// Goes by directory and index and does not compare the name. An Entry must therefore not be used
// after its slot was freed or moved, as the slot may hold another file by then.
Status Volume::slot_of(const Entry& entry, uint32_t& offset) {
    std::vector<uint32_t> offsets;
    if (Status s = slots(entry.directory, offsets); s != Status::Ok)
        return s;
    if (entry.index >= offsets.size())
        return damaged("the entry of " + entry.name + " lies past the end of its directory");
    offset = offsets[entry.index];
    return Status::Ok;
}

// The parts of a long name lie directly before their short entry, so this walks backwards until a
// slot is no such part or is already free. It steps through the offset list because neighbouring
// slots may lie in distant clusters.
void Volume::drop_long_name(const std::vector<uint32_t>& slot_offsets, uint32_t index) {
    while (index > 0 && image_[slot_offsets[index - 1] + 11] == attr_long_name &&
           image_[slot_offsets[index - 1]] != free_mark) {
        --index;
        image_[slot_offsets[index]] = free_mark;
        touch(slot_offsets[index], 1);
    }
}

Status Volume::free_slot(uint32_t directory, uint32_t& offset, uint32_t& index) {
    std::vector<uint32_t> offsets;
    if (Status s = slots(directory, offsets); s != Status::Ok)
        return s;
    for (uint32_t i = 0; i < offsets.size(); ++i) {
        uint8_t first = image_[offsets[i]];
        if (first == 0 || first == free_mark) {
            offset = offsets[i];
            index = i;
            return Status::Ok;
        }
    }
    // The root's size is fixed by the boot sector, so it cannot grow by a cluster.
    if (directory == root_directory)
        return Status::Full;
    std::vector<uint32_t> clusters;
    if (Status s = chain(directory, "a directory", clusters); s != Status::Ok)
        return s;
    uint32_t added = allocate();
    if (!added)
        return Status::Full;
    // The new cluster is marked as an end already: linked after the old
    // end, it ends the directory's chain.
    set_fat_entry(clusters.back(), added);
    uint32_t at = cluster_offset(added);
    // Zeroed slots read as the end of the directory; without this, old file data in the cluster
    // would be taken for entries.
    std::memset(&image_[at], 0, layout_.cluster_bytes());
    touch(at, layout_.cluster_bytes());
    offset = at;
    // The new slot follows all the old ones: a full directory of one 512-byte cluster has indexes
    // 0 to 15, so this one is 16.
    index = static_cast<uint32_t>(offsets.size());
    return Status::Ok;
}

// --- Files ------------------------------------------------------------------------

Status Volume::name_for_new_entry(uint32_t directory, const std::string& name,
                                  std::array<char, 11>& stored) {
    auto wanted = short_name(name);
    if (!wanted)
        return Status::NotFound;
    Entry existing;
    Status found = find(directory, name, existing);
    if (found == Status::Ok)
        return Status::Exists;
    // Only NotFound proves the name free. Damage met in the search is passed on, so nothing is
    // added to a directory that cannot be read.
    if (found != Status::NotFound)
        return found;
    stored = *wanted;
    return Status::Ok;
}

// Takes exactly 11 bytes of name and needs no terminator. It works on a bare pointer and records
// no change, so the caller must call touch.
void Volume::put_slot(uint8_t* slot, const char* stored_name, uint8_t attributes, uint16_t date,
                      uint16_t time, uint32_t first_cluster) {
    std::memset(slot, 0, slot_bytes);
    std::memcpy(slot, stored_name, 11);
    slot[11] = attributes;
    put16(slot + 22, time);
    put16(slot + 24, date);
    put16(slot + 26, first_cluster);
}

Status Volume::create(uint32_t directory, const std::string& name, uint8_t attributes,
                      uint16_t date, uint16_t time, Entry& out) {
    std::array<char, 11> stored{};
    // The name is settled first because free_slot may add a cluster to the directory, which a
    // refused name should not cause.
    if (Status s = name_for_new_entry(directory, name, stored); s != Status::Ok)
        return s;
    uint32_t offset = 0, index = 0;
    if (Status s = free_slot(directory, offset, index); s != Status::Ok)
        return s;
    put_slot(&image_[offset], stored.data(), attributes, date, time, 0);
    touch(offset, slot_bytes);
    out = entry_at(offset, directory, index);
    return Status::Ok;
}

// Writes everything but the name, which rename alone changes.
Status Volume::store(const Entry& entry) {
    uint32_t offset = 0;
    if (Status s = slot_of(entry, offset); s != Status::Ok)
        return s;
    uint8_t* p = &image_[offset];
    p[11] = entry.attributes;
    // This word is the high half of the first cluster on FAT32; on the volumes accepted here it is
    // zero.
    put16(p + 20, 0);
    put16(p + 22, entry.time);
    put16(p + 24, entry.date);
    put16(p + 26, entry.first_cluster);
    put32(p + 28, entry.is_directory() ? 0 : entry.size);
    touch(offset, slot_bytes);
    return Status::Ok;
}

Status Volume::read(const Entry& file, uint32_t offset, void* buffer, uint32_t count,
                    uint32_t& got) {
    got = 0;
    if (offset >= file.size || count == 0)
        return Status::Ok;
    std::vector<uint32_t> clusters;
    if (Status s = file_chain(file, clusters); s != Status::Ok)
        return s;
    uint32_t cluster_bytes = layout_.cluster_bytes();
    // The offset is below the size here, so the subtraction cannot wrap.
    count = std::min(count, file.size - offset);
    auto* out = static_cast<uint8_t*>(buffer);
    while (got < count) {
        uint32_t position = offset + got;
        uint32_t within = position % cluster_bytes;
        // Each piece stops at a cluster's edge, as the next cluster may lie elsewhere. With
        // 512-byte clusters, 100 bytes from offset 500 are read as 12 and then 88.
        uint32_t n = std::min(count - got, cluster_bytes - within);
        std::memcpy(out + got, &image_[cluster_offset(clusters[position / cluster_bytes]) + within],
                    n);
        got += n;
    }
    return Status::Ok;
}

// Works in a fixed order: extend the chain, cut the count to what it holds, clear any gap, copy
// the data, then store the entry. The caller's entry gets the new size and first cluster, so it
// stays usable for the next call.
Status Volume::write(Entry& file, uint32_t offset, const void* data, uint32_t count,
                     uint32_t& written) {
    written = 0;
    std::vector<uint32_t> clusters;
    if (Status s = file_chain(file, clusters); s != Status::Ok)
        return s;
    uint32_t cluster_bytes = layout_.cluster_bytes();
    if (count == 0)
        return Status::Ok; // nothing to place: no cluster is taken for it
    uint64_t end = uint64_t{offset} + count;
    // Clusters needed for the whole file up to the end of this write: 100 bytes at offset 1000 end
    // at 1100, which takes 3 clusters of 512.
    uint64_t wanted = (end + cluster_bytes - 1) / cluster_bytes;
    while (clusters.size() < wanted) {
        uint32_t added = allocate();
        if (!added)
            break; // the disk is full: the write stops where the clusters do
        // The first cluster has no predecessor in the FAT to link it, so the entry names it and
        // store at the end saves it.
        if (clusters.empty())
            file.first_cluster = added;
        else
            set_fat_entry(clusters.back(), added);
        std::memset(&image_[cluster_offset(added)], 0, cluster_bytes);
        touch(cluster_offset(added), cluster_bytes);
        clusters.push_back(added);
    }
    uint64_t capacity = uint64_t{clusters.size()} * cluster_bytes;
    // On a full disk the count shrinks to what fits, or to 0 when even the offset lies beyond the
    // chain. Clusters gained before that stay with the file, which file_chain allows.
    if (end > capacity)
        count = capacity > offset ? static_cast<uint32_t>(capacity - offset) : 0;
    // A write past the end leaves zeros between, not what the cluster held.
    for (uint32_t position = file.size; position < offset && position < capacity;) {
        uint32_t within = position % cluster_bytes;
        // Clears from the old size to the offset, cluster by cluster: a size of 100 and an offset
        // of 600 clear 100 to 511, then 512 to 599. The part in the old last cluster matters most,
        // as it was not zeroed above.
        uint32_t n = std::min(offset - position, cluster_bytes - within);
        uint32_t at = cluster_offset(clusters[position / cluster_bytes]) + within;
        std::memset(&image_[at], 0, n);
        touch(at, n);
        position += n;
    }
    const auto* in = static_cast<const uint8_t*>(data);
    while (written < count) {
        uint32_t position = offset + written;
        uint32_t within = position % cluster_bytes;
        uint32_t n = std::min(count - written, cluster_bytes - within);
        uint32_t at = cluster_offset(clusters[position / cluster_bytes]) + within;
        std::memcpy(&image_[at], in + written, n);
        touch(at, n);
        written += n;
    }
    if (count > 0) // a full disk that took nothing leaves the size as it was
        file.size = std::max(file.size, offset + count);
    return store(file);
}

Status Volume::truncate(Entry& file, uint32_t size) {
    if (size >= file.size)
        return Status::Ok;
    std::vector<uint32_t> clusters;
    if (Status s = file_chain(file, clusters); s != Status::Ok)
        return s;
    uint32_t cluster_bytes = layout_.cluster_bytes();
    // Rounded up, so a partly used last cluster is kept: 513 bytes keep 2 clusters of 512. The
    // size is below the old one here, so keep never exceeds the chain that file_chain has checked.
    size_t keep = (uint64_t{size} + cluster_bytes - 1) / cluster_bytes;
    // A file cut to nothing gives up its first cluster too; otherwise the entry would point at a
    // freed one.
    if (keep == 0)
        file.first_cluster = 0;
    else
        set_fat_entry(clusters[keep - 1], layout_.fat16 ? 0xFFFF : 0xFFF);
    free_chain(std::vector<uint32_t>(clusters.begin() + static_cast<long>(keep), clusters.end()));
    file.size = size;
    return store(file);
}

// Whatever can fail comes before the first change, so a refused or damaged file is left as it was.
// It uses chain and not file_chain, so a file whose chain is too short for its size can still be
// deleted.
Status Volume::remove(const Entry& file) {
    if (file.is_directory() || (file.attributes & attr_read_only))
        return Status::Denied;
    std::vector<uint32_t> clusters;
    if (Status s = chain(file.first_cluster, file.name, clusters); s != Status::Ok)
        return s;
    std::vector<uint32_t> offsets;
    if (Status s = slots(file.directory, offsets); s != Status::Ok)
        return s;
    if (file.index >= offsets.size())
        return damaged("the entry of " + file.name + " lies past the end of its directory");
    free_chain(clusters);
    // One byte frees the slot; the rest of the old entry stays in place.
    image_[offsets[file.index]] = free_mark;
    touch(offsets[file.index], 1);
    drop_long_name(offsets, file.index);
    return Status::Ok;
}

// The new name is looked up without regard to the entry itself, so renaming to the same stored
// name gives Exists. After a move the caller's Entry still names the old slot, so the file must be
// found again.
Status Volume::rename(const Entry& entry, uint32_t directory, const std::string& name) {
    std::array<char, 11> stored{};
    if (Status s = name_for_new_entry(directory, name, stored); s != Status::Ok)
        return s;
    std::vector<uint32_t> offsets;
    if (Status s = slots(entry.directory, offsets); s != Status::Ok)
        return s;
    if (entry.index >= offsets.size())
        return damaged("the entry of " + entry.name + " lies past the end of its directory");
    uint32_t from = offsets[entry.index];
    if (directory == entry.directory) {
        std::memcpy(&image_[from], stored.data(), 11);
        touch(from, 11);
        // The long name spelled the old name and would no longer match.
        drop_long_name(offsets, entry.index);
        return Status::Ok;
    }
    // DOS moves files between directories, never a directory: its ".."
    // would name the old parent.
    if (entry.is_directory())
        return Status::Denied;
    uint32_t to = 0, index = 0;
    if (Status s = free_slot(directory, to, index); s != Status::Ok)
        return s;
    // The whole slot goes over, with attributes, times, size and first cluster, then the name is
    // laid on top. The file's clusters and FAT entries stay where they are.
    std::memcpy(&image_[to], &image_[from], slot_bytes);
    std::memcpy(&image_[to], stored.data(), 11);
    touch(to, slot_bytes);
    image_[from] = free_mark;
    touch(from, 1);
    drop_long_name(offsets, entry.index);
    return Status::Ok;
}

Status Volume::make_directory(uint32_t parent, const std::string& name, uint16_t date,
                              uint16_t time) {
    std::array<char, 11> stored{};
    if (Status s = name_for_new_entry(parent, name, stored); s != Status::Ok)
        return s;
    // Taken before the slot: free_slot may allocate a cluster to extend the parent, and cannot get
    // this one because it is already marked used.
    uint32_t cluster = allocate();
    if (!cluster)
        return Status::Full;
    uint32_t offset = 0, index = 0;
    if (Status s = free_slot(parent, offset, index); s != Status::Ok) {
        // Without this the cluster would stay marked used with no entry naming it.
        free_chain({cluster});
        return s;
    }
    uint32_t at = cluster_offset(cluster);
    // Clears old data so that the slot after ".." reads as the end of the new directory.
    std::memset(&image_[at], 0, layout_.cluster_bytes());
    put_slot(&image_[at], ".          ", attr_directory, date, time, cluster);
    // For a parent that is the root this stores 0, the value by which the rest of the code knows
    // the root.
    put_slot(&image_[at + slot_bytes], "..         ", attr_directory, date, time, parent);
    touch(at, layout_.cluster_bytes());
    put_slot(&image_[offset], stored.data(), attr_directory, date, time, cluster);
    touch(offset, slot_bytes);
    return Status::Ok;
}

} // namespace fat
