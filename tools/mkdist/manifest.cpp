/*
 * Turns the text of a manifest into disks, entries and members, and those into finished disk
 * folders and the script blocks that describe them. parse_manifest goes through the text once,
 * line by line, and works on words and names alone; the sources are opened later, by
 * build_distribution. That second step assembles the files of all disks in memory, checks their
 * room, and writes afterwards. The helpers before them bring names and folders into one normal
 * form, so that plain string comparison finds duplicates. Specs and files carry their line number
 * along, so that a ManifestError can still name the line at build time.
 */
#include "tools/mkdist/manifest.h"

#include "platform/pc/drives.h" // the diskette formats

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <utime.h>

namespace mkdist {
namespace {

namespace fs = std::filesystem;

// The characters of a DOS file name that the installer's script reader takes
// in a name as well.
bool dos_name_char(char c) {
    // The cast matters: a plain char can be negative for bytes above 127, and isalnum is undefined
    // for such values. Lower case passes here too; disk_name has already upper-cased what it
    // checks.
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("$&#@!%'`()-{}_").find(c) != std::string_view::npos;
}

// NAME or NAME.EXT: one to eight characters, and one to three after the dot.
bool dos_8_3(std::string_view part) {
    const size_t dot = part.find('.');
    // Without a dot, find gives npos and substr takes the whole part as the base. With two dots,
    // as in A.B.C, the extension is "B.C", whose dot is not an allowed character, so the name is
    // refused.
    const std::string_view base = part.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : part.substr(dot + 1);
    const bool chars_ok = std::all_of(base.begin(), base.end(), dos_name_char) &&
                          std::all_of(ext.begin(), ext.end(), dos_name_char);
    // A dot needs something on both sides: "NAME." fails on its empty extension, ".." on its empty
    // base.
    return chars_ok && !base.empty() && base.size() <= 8 && ext.size() <= 3 &&
           (dot == std::string_view::npos || !ext.empty());
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A name as the script and the disk carry it: upper case, backslashes, at
// most 100 characters, each part an 8.3 DOS name (so no "..": nothing lands
// outside the disk's folder).
std::string disk_name(const std::string& raw, int line) {
    std::string name = upper(raw);
    std::replace(name.begin(), name.end(), '/', '\\');
    bool parts_ok = !name.empty() && name.size() <= 100;
    // Walks the parts between backslashes. In SUB\FILE.EXT the first pass checks "SUB", start then
    // moves to 4, and the second pass finds no further backslash and checks "FILE.EXT". A doubled
    // or trailing backslash leaves an empty part, which dos_8_3 refuses.
    for (size_t start = 0; parts_ok; start = name.find('\\', start) + 1) {
        const size_t end = name.find('\\', start);
        parts_ok = dos_8_3(std::string_view(name).substr(start, end - start));
        if (end == std::string::npos)
            break;
    }
    if (!parts_ok)
        throw ManifestError(line, "not a file name for the distribution disk (parts of 8.3 "
                                  "letters, digits and $&#@!%'`()-{}_): " +
                                      raw);
    return name;
}

// A disk's folder: relative, and inside OUTPUT_DIR.
std::string disk_folder(const std::string& raw, int line) {
    // Resolving the dots first makes the test below reliable: "./d1" becomes "d1", and
    // "d/../../escape" becomes "../escape", whose first part gives it away. parse_manifest also
    // needs this form to compare folders as strings.
    fs::path folder = fs::path(raw).lexically_normal();
    if (folder.has_parent_path() && !folder.has_filename()) // "d1/" is "d1"
        folder = folder.parent_path();
    // The test for an empty path has to come before *folder.begin(), which has nothing to point at
    // in an empty path. "." is refused as well, since a disk may not be OUTPUT_DIR itself.
    const bool inside = !raw.empty() && folder.is_relative() && !folder.empty() &&
                        *folder.begin() != ".." && folder != ".";
    if (!inside)
        throw ManifestError(line, "a disk's folder must lie inside OUTPUT_DIR: " + raw);
    return folder.string();
}

struct Line {
    std::vector<std::string> words;
    std::string extra; // after the "|", trimmed
};

Line split_line(const std::string& text, int line_number) {
    Line line;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // The carriage return counts as a blank because getline leaves it at the end of each line
        // of a CRLF manifest.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '|') {
            std::string rest = text.substr(i + 1);
            size_t first = rest.find_first_not_of(" \t");
            size_t last = rest.find_last_not_of(" \t\r");
            line.extra = first == std::string::npos ? "" : rest.substr(first, last - first + 1);
            break;
        } else if (c == '"') {
            std::string word;
            ++i;
            for (;;) {
                if (i >= text.size())
                    throw ManifestError(line_number, "unterminated quoted word");
                if (text[i] == '"')
                    break;
                // The backslash is skipped and the character after it is taken as it is, even a
                // quote: "a\"b" gives a"b.
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                word += text[i++];
            }
            ++i;
            // An empty pair of quotes is pushed too, so it counts as a word when a statement
            // checks its number of words.
            line.words.push_back(word);
        } else {
            size_t end = text.find_first_of(" \t\r|\"", i);
            if (end == std::string::npos)
                end = text.size();
            line.words.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    return line;
}

std::time_t parse_date(const std::vector<std::string>& words, int line) {
    std::tm tm{};
    int seconds = 0;
    // The seconds are optional: two numbers from the time are enough, and seconds then keeps its
    // 0.
    if (words.size() != 3 ||
        std::sscanf(words[1].c_str(), "%d-%d-%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday) != 3 ||
        std::sscanf(words[2].c_str(), "%d:%d:%d", &tm.tm_hour, &tm.tm_min, &seconds) < 2)
        throw ManifestError(line, "date takes YYYY-MM-DD HH:MM[:SS]");
    if (tm.tm_year < 1980 || tm.tm_year > 2107 || tm.tm_mon < 1 || tm.tm_mon > 12 ||
        tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || seconds > 59)
        throw ManifestError(line, "date out of the range DOS can hold (1980-2107)");
    // The range check above works on the year and month as written; struct tm counts years from
    // 1900 and months from 0, so 1993-06 becomes 93 and 5.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_sec = seconds;
    // A negative value lets mktime find out whether summer time applies on that day. The date is
    // read as local time.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// SOURCE [as NAME] followed by up to `flags` other words; returns the name.
std::string source_and_name(const Line& line, int number, size_t& next) {
    if (line.words.size() < 2)
        throw ManifestError(number, line.words[0] + " needs a source file");
    // next is the index of the first word not used here, and the caller decides what may follow.
    // In "member drv.bin as DRVV7.DRV lzw" it is 4, the "lzw". With "as" but no name after it,
    // next stays 2 and the caller reports the stray word.
    next = 2;
    std::string name = fs::path(line.words[1]).filename().string();
    if (line.words.size() >= 4 && line.words[2] == "as") {
        name = line.words[3];
        next = 4;
    }
    return disk_name(name, number);
}

std::vector<uint8_t> read_source(const fs::path& path, int line) {
    std::error_code error;
    // A directory is caught here because opening one for reading can succeed on Unix, and it would
    // then pass for an empty file. A path that doesn't exist goes on to the open below and its
    // "cannot read".
    if (fs::exists(path, error) && !fs::is_regular_file(path, error))
        throw ManifestError(line, path.string() + ": not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ManifestError(line, "cannot read " + path.string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A date statement wins over the source's own modification time; with a date the file isn't looked
// at here.
std::time_t source_time(const fs::path& path, const std::optional<std::time_t>& date, int line) {
    if (date)
        return *date;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        throw ManifestError(line, "cannot read " + path.string());
    return st.st_mtime;
}

// Names are kept with the backslashes of DOS; the host needs slashes, or SUB\F.TXT would become
// one file with a backslash in its name.
fs::path host_path(const fs::path& folder, const std::string& name) {
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return folder / relative;
}

void write_file(const fs::path& path, const void* data, size_t size, int line) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        throw ManifestError(line, "cannot write " + path.string());
}

void set_mtime(const fs::path& path, std::time_t when) {
    struct utimbuf times {
        when, when
    };
    utime(path.c_str(), &times);
}

// " @SIZE n @CRC c": both are left out when 0, which the script cannot say.
std::string size_and_crc(uint32_t size, uint16_t crc) {
    std::string text;
    // An empty file shows why the two are separate: it has no size to give, but its CRC is 65535,
    // so its line gets " @CRC 65535" alone.
    if (size != 0)
        text += " @SIZE " + std::to_string(size);
    if (crc != 0)
        text += " @CRC " + std::to_string(crc);
    return text;
}

std::string with_extra(const std::string& extra) {
    return extra.empty() ? "" : " " + extra;
}

// Two entries of one name on one disk: the second file would overwrite the
// first, and the install would call the disk damaged.
void check_new_name(const DiskSpec& disk, const std::string& name, int line) {
    if (name == "DISK.ID")
        throw ManifestError(line, "DISK.ID is the disk's own identity file");
    // Comparing with == is enough because names reach this point through disk_name, upper-cased
    // and with backslashes. The whole path is compared, so README.TXT and SUB\README.TXT can share
    // a disk.
    for (const EntrySpec& other : disk.entries)
        if (other.name == name)
            throw ManifestError(line, name + " is on disk \"" + disk.label +
                                          "\" already, from line " + std::to_string(other.line));
}

} // namespace

// Three things carry over from line to line: the current date, the open library and the last disk,
// to which new entries are added. Each statement checks its words and order before it changes the
// manifest, and what can be judged only at the end, such as a library left open, is checked after
// the loop.
Manifest parse_manifest(const std::string& text, const fs::path& base) {
    Manifest m;
    std::optional<std::time_t> date;
    // Points into the entries of the last disk while a library is open. Adding a disk or an entry
    // could move that entry in memory, so disk, file, compress and library all refuse to run until
    // "end" has set this back to null. A new statement that adds entries needs the same check.
    EntrySpec* library = nullptr;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        size_t first = raw.find_first_not_of(" \t\r");
        if (first == std::string::npos || raw[first] == '#')
            continue;
        Line line = split_line(raw, number);
        if (line.words.empty())
            throw ManifestError(number, "a statement expected before \"|\"");
        const std::string& word = line.words[0];
        auto no_extra = [&] {
            if (!line.extra.empty())
                throw ManifestError(number, word + " takes no script text");
        };
        if (word == "product") {
            no_extra();
            if (line.words.size() != 3)
                throw ManifestError(number, "product takes NAME VERSION");
            m.product = line.words[1];
            m.version = line.words[2];
        } else if (word == "date") {
            no_extra();
            date = parse_date(line.words, number);
        } else if (word == "disk") {
            no_extra();
            if (library)
                throw ManifestError(number, "end expected before disk");
            if (line.words.size() != 3 && line.words.size() != 4)
                throw ManifestError(number, "disk takes LABEL FOLDER [360K|720K|1.2M|1.44M]");
            // The label is later written between double quotes in the script, so a quote inside it
            // would end it early.
            if (line.words[1].find('"') != std::string::npos || line.words[1].size() > 99)
                throw ManifestError(number, "a disk label has at most 99 characters, no quote");
            DiskSpec disk{line.words[1], disk_folder(line.words[2], number), {}, number, {}};
            if (line.words.size() == 4) {
                disk.capacity = pc::parse_capacity(line.words[3]);
                if (!disk.capacity)
                    throw ManifestError(number, "unknown capacity \"" + line.words[3] +
                                                    "\" (360K, 720K, 1.2M or 1.44M)");
            }
            for (const DiskSpec& other : m.disks)
                if (other.folder == disk.folder)
                    throw ManifestError(number, "the disk of line " + std::to_string(other.line) +
                                                    " has the folder " + disk.folder + " already");
            m.disks.push_back(std::move(disk));
        } else if (word == "file" || word == "compress") {
            if (m.disks.empty())
                throw ManifestError(number, "disk expected before " + word);
            if (library)
                throw ManifestError(number, "end expected before " + word);
            size_t next;
            std::string name = source_and_name(line, number, next);
            if (next != line.words.size())
                throw ManifestError(number, "unexpected \"" + line.words[next] + "\"");
            // The date is copied into the entry, so a later date statement leaves earlier entries
            // alone. If the source is an absolute path, the / operator drops the base and uses the
            // source as it stands.
            EntrySpec e{word == "file" ? EntryKind::Plain : EntryKind::Compressed,
                        base / line.words[1],
                        name,
                        date,
                        line.extra,
                        {},
                        number};
            // The limit covers the whole path, directory included, because that path becomes the
            // name of the single member inside the file: SUB\PROG.EXE counts as 12.
            if (e.kind == EntryKind::Compressed && name.size() > member_name_max)
                throw ManifestError(number, "a compressed file's name has at most 14 characters");
            check_new_name(m.disks.back(), name, number);
            m.disks.back().entries.push_back(std::move(e));
        } else if (word == "library") {
            if (m.disks.empty())
                throw ManifestError(number, "disk expected before library");
            if (library)
                throw ManifestError(number, "end expected before library");
            if (line.words.size() != 2)
                throw ManifestError(number, "library takes NAME");
            std::string name = disk_name(line.words[1], number);
            size_t slash = name.find_last_of('\\');
            // The search starts at the last backslash so that a dot in a directory name doesn't
            // pass for an extension: A.B\DRV still gets ".LIF". The longer name goes through
            // disk_name again because it may now exceed the 100 characters.
            if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
                name = disk_name(name + ".LIF", number);
            check_new_name(m.disks.back(), name, number);
            m.disks.back().entries.push_back(
                {EntryKind::Library, {}, name, date, line.extra, {}, number});
            library = &m.disks.back().entries.back();
        } else if (word == "member") {
            if (!library)
                throw ManifestError(number, "member outside a library");
            size_t next;
            std::string name = source_and_name(line, number, next);
            if (name.size() > member_name_max)
                throw ManifestError(number, "a member name has at most 14 characters");
            for (const MemberSpec& other : library->members)
                if (other.name == name)
                    throw ManifestError(number, name + " is in the library already, from line " +
                                                    std::to_string(other.line));
            Method method = Method::Stored;
            if (next < line.words.size()) {
                if (line.words[next] == "lzw")
                    method = Method::Lzw;
                else if (line.words[next] != "stored")
                    throw ManifestError(number, "stored or lzw expected");
                ++next;
            }
            if (next != line.words.size())
                throw ManifestError(number, "unexpected \"" + line.words[next] + "\"");
            library->members.push_back(
                {base / line.words[1], name, method, date, line.extra, number});
        } else if (word == "installer") {
            no_extra();
            if (line.words.size() != 2)
                throw ManifestError(number, "installer takes SOURCE");
            // The line number doubles as the sign that an installer was given; lines count from 1,
            // so 0 means none.
            if (m.installer_line)
                throw ManifestError(number, "a second installer");
            m.installer = base / line.words[1];
            m.installer_line = number;
        } else if (word == "end") {
            no_extra();
            if (!library)
                throw ManifestError(number, "end without library");
            library = nullptr;
        } else {
            throw ManifestError(number, "unknown statement \"" + word + "\"");
        }
    }
    if (library)
        throw ManifestError(number, "end expected at the end of the manifest");
    if (m.product.empty() || m.version.empty())
        throw ManifestError(0, "the manifest names no product");
    if (m.disks.empty())
        throw ManifestError(0, "the manifest has no disk");
    // This waits until the end because the installer line may stand before or after the entries it
    // could clash with, and even before the first disk.
    if (m.installer_line)
        check_new_name(m.disks.front(), "INSTALL.EXE", m.installer_line);
    return m;
}

namespace {

// One file of a disk, made in memory before anything is written.
struct DiskFile {
    std::string name; // from the disk's root
    std::vector<uint8_t> bytes;
    // Set for plain files alone. Compressed files and libraries carry the times of their sources
    // in their member headers instead.
    std::optional<std::time_t> mtime;
    int line;
};

// The bytes the files take on a diskette: whole clusters, and one for each
// directory, as DOS counts them.
uint64_t space_taken(const std::vector<DiskFile>& files, uint64_t cluster) {
    uint64_t used = 0;
    std::vector<std::string> directories;
    for (const DiskFile& file : files) {
        // Rounds up to whole clusters: with clusters of 1024 bytes, a file of 200000 takes 196 of
        // them, 200704 bytes. An empty file takes none.
        used += (file.bytes.size() + cluster - 1) / cluster * cluster;
        // Each backslash ends the path of one directory, so A\B\F.TXT counts both A and A\B. The
        // list keeps a directory shared by several files from being counted twice.
        for (size_t slash = file.name.find('\\'); slash != std::string::npos;
             slash = file.name.find('\\', slash + 1)) {
            std::string directory = file.name.substr(0, slash);
            if (std::find(directories.begin(), directories.end(), directory) == directories.end())
                directories.push_back(directory);
        }
    }
    return used + directories.size() * cluster;
}

void check_fits(const DiskSpec& disk, const std::vector<DiskFile>& files) {
    if (!disk.capacity)
        return;
    const pc::DiskGeometry g = pc::diskette_geometry(*disk.capacity);
    const uint64_t cluster = static_cast<uint64_t>(g.bytes_per_sector) * g.sectors_per_cluster;
    const uint64_t room = cluster * g.total_clusters;
    const uint64_t used = space_taken(files, cluster);
    // Files that fill the disk exactly still fit. For 360K the room is 362496 bytes; DISK.ID and
    // the installer count towards it like the other files.
    if (used > room)
        throw ManifestError(disk.line, "the files of disk \"" + disk.label + "\" take " +
                                           std::to_string(used) + " bytes of its " +
                                           std::to_string(room) + ": " +
                                           std::to_string(used - room) + " bytes too many");
}

} // namespace

// The first loop reads, compresses and checks everything, and the second writes it. disks runs
// parallel to m.disks: disks[d] holds the files of m.disks[d].
Distribution build_distribution(const Manifest& m, const fs::path& out_dir) {
    Distribution made;
    std::vector<std::vector<DiskFile>> disks;
    for (const DiskSpec& disk : m.disks) {
        std::vector<DiskFile>& files = disks.emplace_back();
        std::string id = disk_id_text(m.product, m.version, disk.label);
        files.push_back({"DISK.ID", std::vector<uint8_t>(id.begin(), id.end()), {}, disk.line});
        // Comparing addresses picks out the first disk; it works because the loop variable is a
        // reference into m.disks, not a copy.
        if (m.installer_line && &disk == &m.disks.front())
            files.push_back(
                {"INSTALL.EXE", read_source(m.installer, m.installer_line), {}, m.installer_line});
        made.script += "@DEFINEDISK\r\n    @LABEL = \"" + disk.label + "\"\r\n";

        for (const EntrySpec& e : disk.entries) {
            switch (e.kind) {
            case EntryKind::Plain: {
                std::vector<uint8_t> data = read_source(e.source, e.line);
                made.script += "    @FILE " + e.name +
                               size_and_crc(static_cast<uint32_t>(data.size()), crc16(data)) +
                               with_extra(e.extra) + "\r\n";
                // The script line and this sum need the data before it is moved into files below,
                // which leaves the vector without its contents.
                made.installed_bytes += data.size();
                files.push_back(
                    {e.name, std::move(data), source_time(e.source, e.date, e.line), e.line});
                break;
            }
            case EntryKind::Compressed: {
                Member member{e.name, dos_ftime(source_time(e.source, e.date, e.line)), Method::Lzw,
                              read_source(e.source, e.line)};
                std::vector<uint8_t> bytes;
                // The size and CRC that go into the script are those of the source, not of the
                // packed bytes: 5007 bytes of input give @SIZE 5007 however small the stream gets.
                MemberInfo info = append_member(member, bytes);
                made.script += "    @FILE " + e.name + size_and_crc(info.size, info.crc) +
                               " @DECOMPRESS" + with_extra(e.extra) + "\r\n";
                made.installed_bytes += info.size;
                files.push_back({e.name, std::move(bytes), {}, e.line});
                break;
            }
            case EntryKind::Library: {
                std::vector<uint8_t> bytes;
                // append_member adds header and data to the end of bytes, so the members lie one
                // after the other in manifest order.
                for (const MemberSpec& ms : e.members) {
                    Member member{ms.name, dos_ftime(source_time(ms.source, ms.date, ms.line)),
                                  ms.method, read_source(ms.source, ms.line)};
                    made.installed_bytes += append_member(member, bytes).size;
                }
                // A member adds at least its header, even when its source is empty, so empty bytes
                // mean that the library has no members.
                if (bytes.empty())
                    throw ManifestError(e.line, "a library needs at least one member");
                made.script += "    @BEGINLIB " + e.name + with_extra(e.extra) + "\r\n";
                for (const MemberSpec& ms : e.members)
                    made.script += "        @FILE " + ms.name + with_extra(ms.extra) + "\r\n";
                made.script += "    @ENDLIB\r\n";
                files.push_back({e.name, std::move(bytes), {}, e.line});
                break;
            }
            }
        }
        made.script += "@ENDDISK\r\n";
        // The check comes after all entries of the disk are in files, and throws before the
        // writing loop has begun, so even the disks before this one stay unwritten.
        check_fits(disk, files);
    }

    // Only a manifest that can be built in full writes anything.
    for (size_t d = 0; d < m.disks.size(); ++d) {
        const fs::path folder = out_dir / m.disks[d].folder;
        fs::create_directories(folder);
        for (const DiskFile& file : disks[d]) {
            const fs::path target = host_path(folder, file.name);
            write_file(target, file.bytes.data(), file.bytes.size(), file.line);
            // The time is set after the file is written and closed, since writing would replace it
            // with the current time.
            if (file.mtime)
                set_mtime(target, *file.mtime);
        }
    }
    return made;
}

} // namespace mkdist
