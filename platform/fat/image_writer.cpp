#include "platform/fat/image_writer.h"

#include <algorithm>
#include <cstring>

namespace fat {
namespace {

constexpr size_t entry_bytes = 32;
constexpr uint8_t attr_label = 0x08;
constexpr uint8_t attr_directory = 0x10;
constexpr uint8_t attr_archive = 0x20; // DOS marks every file it creates for the next backup
constexpr uint16_t end_of_chain = 0xFFF;

using Name83 = std::array<char, 11>;

// One entry of a directory being laid out: a file of the contents, or a subdirectory.
struct Node {
    Name83 name;
    bool is_directory;
    size_t index; // into ImageContents::files, or into the directory list
};

struct Directory {
    std::vector<Node> entries;
    size_t parent = 0;          // the root is directory 0, its own parent
    uint32_t first_cluster = 0; // 0 for the root, which lies outside the data area
    uint32_t cluster_count = 0; // subdirectories only
};

// Whether DOS takes `c` in a file name (upper case, as stored in a directory).
bool name_char(unsigned char c) {
    return c > 0x20 && c != 0x7F && !(c >= 'a' && c <= 'z') &&
           std::string_view("\"*+,./:;<=>?[\\]|").find(static_cast<char>(c)) ==
               std::string_view::npos;
}

// "NAME.EXT" as a directory stores it: eight and three characters padded with blanks.
Name83 name83(std::string_view part) {
    const size_t dot = part.find('.');
    const std::string_view base = part.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : part.substr(dot + 1);
    const bool fits = !base.empty() && base.size() <= 8 && ext.size() <= 3 &&
                      (dot == std::string_view::npos || !ext.empty());
    if (!fits || !std::all_of(base.begin(), base.end(), name_char) ||
        !std::all_of(ext.begin(), ext.end(), name_char))
        throw std::invalid_argument("not an 8.3 DOS name: " + std::string(part));
    Name83 name;
    name.fill(' ');
    std::copy(base.begin(), base.end(), name.begin());
    std::copy(ext.begin(), ext.end(), name.begin() + 8);
    // A first byte of E5h marks a deleted entry; DOS stores the character as 05h.
    if (static_cast<unsigned char>(name[0]) == 0xE5)
        name[0] = 0x05;
    return name;
}

// The directory tree of the contents, directory 0 the root.
std::vector<Directory> tree_of(const ImageContents& contents) {
    std::vector<Directory> dirs(1);
    for (size_t f = 0; f < contents.files.size(); ++f) {
        const std::string& path = contents.files[f].path;
        size_t dir = 0;
        size_t start = 0;
        for (;;) {
            const size_t slash = path.find('\\', start);
            const Name83 name = name83(std::string_view(path).substr(start, slash - start));
            auto found = std::find_if(dirs[dir].entries.begin(), dirs[dir].entries.end(),
                                      [&](const Node& n) { return n.name == name; });
            if (slash == std::string::npos) {
                if (found != dirs[dir].entries.end())
                    throw std::invalid_argument("named twice in the image: " + path);
                dirs[dir].entries.push_back({name, false, f});
                break;
            }
            if (found == dirs[dir].entries.end()) {
                dirs.push_back({{}, dir, 0, 0});
                dirs[dir].entries.push_back({name, true, dirs.size() - 1});
                dir = dirs.size() - 1;
            } else if (found->is_directory) {
                dir = found->index;
            } else {
                throw std::invalid_argument("a file where a directory goes: " + path);
            }
            start = slash + 1;
        }
    }
    return dirs;
}

bool blank(const Name83& label) {
    return std::all_of(label.begin(), label.end(), [](char c) { return c == ' '; });
}

// Clusters of every subdirectory: its entries and the "." and ".." entries.
void size_directories(const Format& format, std::vector<Directory>& dirs) {
    for (size_t d = 1; d < dirs.size(); ++d)
        dirs[d].cluster_count = clusters_for(format, (dirs[d].entries.size() + 2) * entry_bytes);
}

Usage usage_of_tree(const Format& format, const ImageContents& contents,
                    const std::vector<Directory>& dirs) {
    Usage usage;
    usage.root_entries =
        static_cast<uint32_t>(dirs[0].entries.size()) + (blank(contents.volume_label) ? 0 : 1);
    for (size_t d = 1; d < dirs.size(); ++d)
        usage.clusters += dirs[d].cluster_count;
    for (const ImageFile& file : contents.files)
        usage.clusters += clusters_for(format, file.bytes.size());
    return usage;
}

void put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
void put32(uint8_t* at, uint32_t value) {
    put16(at, value);
    put16(at + 2, value >> 16);
}

void put_fat12(uint8_t* fat, uint32_t cluster, uint16_t value) {
    uint8_t* at = fat + cluster * 3 / 2;
    if (cluster % 2 == 0) {
        at[0] = static_cast<uint8_t>(value);
        at[1] = static_cast<uint8_t>((at[1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
        at[0] = static_cast<uint8_t>((at[0] & 0x0F) | ((value & 0x0F) << 4));
        at[1] = static_cast<uint8_t>(value >> 4);
    }
}

void put_entry(uint8_t* at, const Name83& name, uint8_t attributes, uint32_t ftime,
               uint32_t cluster, uint32_t size) {
    std::memcpy(at, name.data(), name.size());
    at[11] = attributes;
    // The creation and last-access stamps repeat the file's date: DOS 5 leaves them zero, but
    // some emulators' FAT drivers then refuse to report the file's date (function 5700h).
    put16(at + 14, ftime & 0xFFFF); // creation time
    put16(at + 16, ftime >> 16);    // creation date
    put16(at + 18, ftime >> 16);    // last access date
    put16(at + 22, ftime & 0xFFFF); // time
    put16(at + 24, ftime >> 16);    // date
    put16(at + 26, cluster);
    put32(at + 28, size);
}

// The boot program, loaded at 0000:7C00 and entered at the jump of the first bytes: it prints
// the message through the BIOS teletype, waits for a key and asks the BIOS to boot again.
constexpr size_t boot_code_at = 0x3E;
void put_boot_code(uint8_t* sector) {
    // clang-format off
    const uint8_t code[] = {
        0xFA,                   // cli
        0x31, 0xC0,             // xor ax, ax
        0x8E, 0xD0,             // mov ss, ax
        0xBC, 0x00, 0x7C,       // mov sp, 7C00h
        0xFB,                   // sti
        0x8E, 0xD8,             // mov ds, ax
        0xBE, 0x00, 0x00,       // mov si, message (patched below)
        0xFC,                   // cld
        0xAC,                   // next: lodsb
        0x84, 0xC0,             // test al, al
        0x74, 0x09,             // jz wait
        0xB4, 0x0E,             // mov ah, 0Eh: teletype output
        0xBB, 0x07, 0x00,       // mov bx, 0007h: page 0, light grey
        0xCD, 0x10,             // int 10h
        0xEB, 0xF2,             // jmp next
        0x30, 0xE4,             // wait: xor ah, ah: read a key
        0xCD, 0x16,             // int 16h
        0xCD, 0x19,             // int 19h: boot again
        0xEB, 0xFE,             // jmp $, should the BIOS come back
    };
    // clang-format on
    std::memcpy(sector + boot_code_at, code, sizeof code);
    const size_t message_at = boot_code_at + sizeof code;
    put16(sector + boot_code_at + 12, 0x7C00 + message_at);
    const std::string message = "\r\n" + std::string(not_a_system_disk) + "\r\n";
    std::memcpy(sector + message_at, message.data(), message.size() + 1);
}

void put_boot_sector(const Format& f, const ImageContents& contents, uint8_t* sector) {
    const uint8_t jump[] = {0xEB, static_cast<uint8_t>(boot_code_at - 2), 0x90};
    std::memcpy(sector, jump, sizeof jump);
    std::memcpy(sector + 3, "MKDIST  ", 8); // the name of the system that formatted it
    put16(sector + 11, f.bytes_per_sector);
    sector[13] = f.sectors_per_cluster;
    put16(sector + 14, f.reserved_sectors);
    sector[16] = f.fat_count;
    put16(sector + 17, f.root_entries);
    put16(sector + 19, f.total_sectors);
    sector[21] = f.media;
    put16(sector + 22, f.sectors_per_fat);
    put16(sector + 24, f.sectors_per_track);
    put16(sector + 26, f.heads);
    // Hidden sectors and the 32-bit sector count stay 0; drive 0 is the first floppy.
    sector[38] = 0x29; // the extended fields below are present
    put32(sector + 39, contents.serial);
    const Name83 no_name = {'N', 'O', ' ', 'N', 'A', 'M', 'E', ' ', ' ', ' ', ' '};
    const Name83& label = blank(contents.volume_label) ? no_name : contents.volume_label;
    std::memcpy(sector + 43, label.data(), label.size());
    std::memcpy(sector + 54, "FAT12   ", 8);
    put_boot_code(sector);
    sector[510] = 0x55;
    sector[511] = 0xAA;
}

} // namespace

Usage usage_of(const Format& format, const ImageContents& contents) {
    std::vector<Directory> dirs = tree_of(contents);
    size_directories(format, dirs);
    return usage_of_tree(format, contents, dirs);
}

std::vector<uint8_t> write_image(const Format& f, const ImageContents& contents) {
    std::vector<Directory> dirs = tree_of(contents);
    size_directories(f, dirs);
    const Usage usage = usage_of_tree(f, contents, dirs);
    if (usage.clusters > data_clusters(f))
        throw std::length_error("the files take " + std::to_string(usage.clusters) +
                                " clusters of " + std::to_string(data_clusters(f)));
    if (usage.root_entries > f.root_entries)
        throw std::length_error("the root directory takes " + std::to_string(usage.root_entries) +
                                " entries of " + std::to_string(f.root_entries));

    std::vector<uint8_t> image(image_bytes(f), 0);
    put_boot_sector(f, contents, image.data());

    // Clusters in order from 2: the subdirectories, then the files.
    std::vector<uint32_t> file_cluster(contents.files.size(), 0);
    std::vector<std::pair<uint32_t, uint32_t>> chains; // first cluster, length
    uint32_t next = 2;
    for (size_t d = 1; d < dirs.size(); ++d) {
        dirs[d].first_cluster = next;
        chains.emplace_back(next, dirs[d].cluster_count);
        next += dirs[d].cluster_count;
    }
    for (size_t i = 0; i < contents.files.size(); ++i) {
        const uint32_t count = clusters_for(f, contents.files[i].bytes.size());
        if (count == 0)
            continue; // an empty file has no cluster
        file_cluster[i] = next;
        chains.emplace_back(next, count);
        next += count;
    }

    const uint32_t fat_bytes = uint32_t{f.sectors_per_fat} * f.bytes_per_sector;
    uint8_t* fat = image.data() + first_fat_sector(f) * f.bytes_per_sector;
    put_fat12(fat, 0, static_cast<uint16_t>(0xF00 | f.media));
    put_fat12(fat, 1, end_of_chain);
    for (const auto& [first, length] : chains)
        for (uint32_t c = first; c < first + length; ++c)
            put_fat12(fat, c,
                      c + 1 == first + length ? end_of_chain : static_cast<uint16_t>(c + 1));
    for (uint32_t copy = 1; copy < f.fat_count; ++copy)
        std::memcpy(fat + copy * fat_bytes, fat, fat_bytes);

    const auto cluster_data = [&](uint32_t cluster) {
        return image.data() +
               (first_data_sector(f) + (cluster - 2) * f.sectors_per_cluster) * f.bytes_per_sector;
    };
    for (size_t d = 0; d < dirs.size(); ++d) {
        uint8_t* at = d == 0 ? image.data() + first_root_sector(f) * f.bytes_per_sector
                             : cluster_data(dirs[d].first_cluster);
        if (d == 0 && !blank(contents.volume_label)) {
            put_entry(at, contents.volume_label, attr_label, contents.ftime, 0, 0);
            at += entry_bytes;
        }
        if (d != 0) {
            const Name83 dot = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
            Name83 dotdot = dot;
            dotdot[1] = '.';
            put_entry(at, dot, attr_directory, contents.ftime, dirs[d].first_cluster, 0);
            put_entry(at + entry_bytes, dotdot, attr_directory, contents.ftime,
                      dirs[dirs[d].parent].first_cluster, 0);
            at += 2 * entry_bytes;
        }
        for (const Node& node : dirs[d].entries) {
            if (node.is_directory) {
                put_entry(at, node.name, attr_directory, contents.ftime,
                          dirs[node.index].first_cluster, 0);
            } else {
                const ImageFile& file = contents.files[node.index];
                put_entry(at, node.name, attr_archive, file.ftime, file_cluster[node.index],
                          static_cast<uint32_t>(file.bytes.size()));
            }
            at += entry_bytes;
        }
    }
    for (size_t i = 0; i < contents.files.size(); ++i)
        if (file_cluster[i])
            std::memcpy(cluster_data(file_cluster[i]), contents.files[i].bytes.data(),
                        contents.files[i].bytes.size());
    return image;
}

std::array<char, 11> volume_label(std::string_view text) {
    // The letters of code page 437 from 80h to A5h by their ASCII letters: the checkers of
    // FAT volumes take only ASCII in a label (0 for none: dropped).
    constexpr std::string_view ascii_437 = "CUEAAAACEEEIIIAAE\0\0OOOUUYOU\0\0\0\0\0AIOUNN";
    Name83 label;
    label.fill(' ');
    size_t length = 0;
    for (char ch : text) {
        auto c = static_cast<uint8_t>(ch);
        if (c >= 'a' && c <= 'z')
            c = static_cast<uint8_t>(c - 'a' + 'A');
        if (c >= 0x80)
            c = c - 0x80u < ascii_437.size() ? static_cast<uint8_t>(ascii_437[c - 0x80u]) : 0;
        const bool taken = c >= 0x20 && c < 0x7F &&
                           std::string_view("\"*+,./:;<=>?[\\]|").find(static_cast<char>(c)) ==
                               std::string_view::npos;
        if (!taken || (c == ' ' && length == 0))
            continue;
        if (length == label.size())
            break;
        label[length++] = static_cast<char>(c);
    }
    return label;
}

uint32_t volume_serial(const std::array<char, 11>& label, uint32_t ftime) {
    // FNV-1a over the label and the date: the same disk gets the same number on every build.
    uint32_t hash = 2166136261u;
    const auto mix = [&](uint8_t byte) { hash = (hash ^ byte) * 16777619u; };
    for (char c : label)
        mix(static_cast<uint8_t>(c));
    for (int shift = 0; shift < 32; shift += 8)
        mix(static_cast<uint8_t>(ftime >> shift));
    return hash;
}

} // namespace fat
