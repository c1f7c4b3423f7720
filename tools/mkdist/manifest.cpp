#include "tools/mkdist/manifest.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <utime.h>

namespace mkdist {
namespace {

namespace fs = std::filesystem;

// The characters the installer's script reader takes in a file name.
bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view(".:\\/$&#@!%'`()-{}_").find(c) != std::string_view::npos;
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A name as the script and the disk carry it: upper case, backslashes, at
// most 100 characters of file-name characters.
std::string disk_name(const std::string& raw, int line) {
    std::string name = upper(raw);
    std::replace(name.begin(), name.end(), '/', '\\');
    if (name.empty() || name.size() > 100 || !std::all_of(name.begin(), name.end(), name_char) ||
        name.front() == '\\' || name.find(':') != std::string::npos)
        throw ManifestError(line, "not a file name for the distribution disk: " + raw);
    // "." and ".." would name a file outside the disk's folder, or none.
    for (size_t start = 0; start <= name.size();) {
        size_t end = std::min(name.find('\\', start), name.size());
        std::string_view part = std::string_view(name).substr(start, end - start);
        if (part == "." || part == "..")
            throw ManifestError(line, "not a file name for the distribution disk: " + raw);
        start = end + 1;
    }
    return name;
}

// Each file of a disk has one name, and DISK.ID is the disk's own.
void check_new_name(const DiskSpec& disk, const std::string& name, int line) {
    if (name == "DISK.ID")
        throw ManifestError(line, "DISK.ID is the disk's identity, not a file of the product");
    for (const EntrySpec& e : disk.entries)
        if (e.name == name)
            throw ManifestError(line, name + " is on the disk already");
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
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                word += text[i++];
            }
            ++i;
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
    if (words.size() != 3 ||
        std::sscanf(words[1].c_str(), "%d-%d-%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday) != 3 ||
        std::sscanf(words[2].c_str(), "%d:%d:%d", &tm.tm_hour, &tm.tm_min, &seconds) < 2)
        throw ManifestError(line, "date takes YYYY-MM-DD HH:MM[:SS]");
    if (tm.tm_year < 1980 || tm.tm_year > 2107 || tm.tm_mon < 1 || tm.tm_mon > 12 ||
        tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || seconds > 59)
        throw ManifestError(line, "date out of the range DOS can hold (1980-2107)");
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_sec = seconds;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// SOURCE [as NAME] followed by up to `flags` other words; returns the name.
std::string source_and_name(const Line& line, int number, size_t& next) {
    if (line.words.size() < 2)
        throw ManifestError(number, line.words[0] + " needs a source file");
    next = 2;
    std::string name = fs::path(line.words[1]).filename().string();
    if (line.words.size() >= 4 && line.words[2] == "as") {
        name = line.words[3];
        next = 4;
    }
    return disk_name(name, number);
}

std::vector<uint8_t> read_source(const fs::path& path, int line) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ManifestError(line, "cannot read " + path.string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::time_t source_time(const fs::path& path, const std::optional<std::time_t>& date, int line) {
    if (date)
        return *date;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        throw ManifestError(line, "cannot read " + path.string());
    return st.st_mtime;
}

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
    if (size != 0)
        text += " @SIZE " + std::to_string(size);
    if (crc != 0)
        text += " @CRC " + std::to_string(crc);
    return text;
}

std::string with_extra(const std::string& extra) {
    return extra.empty() ? "" : " " + extra;
}

} // namespace

Manifest parse_manifest(const std::string& text, const fs::path& base) {
    Manifest m;
    std::optional<std::time_t> date;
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
            if (line.words.size() != 3)
                throw ManifestError(number, "disk takes LABEL FOLDER");
            if (line.words[1].find('"') != std::string::npos || line.words[1].size() > 99)
                throw ManifestError(number, "a disk label has at most 99 characters, no quote");
            for (const DiskSpec& d : m.disks)
                if (d.folder == line.words[2])
                    throw ManifestError(number, "two disks in the folder " + d.folder);
            m.disks.push_back({line.words[1], line.words[2], {}});
        } else if (word == "file" || word == "compress") {
            if (m.disks.empty())
                throw ManifestError(number, "disk expected before " + word);
            if (library)
                throw ManifestError(number, "end expected before " + word);
            size_t next;
            std::string name = source_and_name(line, number, next);
            if (next != line.words.size())
                throw ManifestError(number, "unexpected \"" + line.words[next] + "\"");
            EntrySpec e{word == "file" ? EntryKind::Plain : EntryKind::Compressed,
                        base / line.words[1],
                        name,
                        date,
                        line.extra,
                        {},
                        number};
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
            if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
                name += ".LIF";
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
            for (const MemberSpec& ms : library->members)
                if (ms.name == name)
                    throw ManifestError(number, name + " is in the library already");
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
    if (m.installer_line)
        check_new_name(m.disks.front(), "INSTALL.EXE", m.installer_line);
    return m;
}

std::string build_distribution(const Manifest& m, const fs::path& out_dir) {
    std::string script;
    for (const DiskSpec& disk : m.disks) {
        fs::path folder = out_dir / disk.folder;
        fs::create_directories(folder);
        std::string id = disk_id_text(m.product, m.version, disk.label);
        write_file(folder / "DISK.ID", id.data(), id.size(), 0);
        if (m.installer_line && &disk == &m.disks.front()) {
            std::vector<uint8_t> program = read_source(m.installer, m.installer_line);
            write_file(folder / "INSTALL.EXE", program.data(), program.size(), m.installer_line);
        }
        script += "@DEFINEDISK\r\n    @LABEL = \"" + disk.label + "\"\r\n";

        for (const EntrySpec& e : disk.entries) {
            fs::path target = host_path(folder, e.name);
            switch (e.kind) {
            case EntryKind::Plain: {
                std::vector<uint8_t> data = read_source(e.source, e.line);
                write_file(target, data.data(), data.size(), e.line);
                set_mtime(target, source_time(e.source, e.date, e.line));
                script += "    @FILE " + e.name +
                          size_and_crc(static_cast<uint32_t>(data.size()), crc16(data)) +
                          with_extra(e.extra) + "\r\n";
                break;
            }
            case EntryKind::Compressed: {
                Member member{e.name, dos_ftime(source_time(e.source, e.date, e.line)), Method::Lzw,
                              read_source(e.source, e.line)};
                std::vector<uint8_t> bytes;
                MemberInfo info = append_member(member, bytes);
                write_file(target, bytes.data(), bytes.size(), e.line);
                script += "    @FILE " + e.name + size_and_crc(info.size, info.crc) +
                          " @DECOMPRESS" + with_extra(e.extra) + "\r\n";
                break;
            }
            case EntryKind::Library: {
                std::vector<uint8_t> bytes;
                for (const MemberSpec& ms : e.members) {
                    Member member{ms.name, dos_ftime(source_time(ms.source, ms.date, ms.line)),
                                  ms.method, read_source(ms.source, ms.line)};
                    append_member(member, bytes);
                }
                if (bytes.empty())
                    throw ManifestError(e.line, "a library needs at least one member");
                write_file(target, bytes.data(), bytes.size(), e.line);
                script += "    @BEGINLIB " + e.name + with_extra(e.extra) + "\r\n";
                for (const MemberSpec& ms : e.members)
                    script += "        @FILE " + ms.name + with_extra(ms.extra) + "\r\n";
                script += "    @ENDLIB\r\n";
                break;
            }
            }
        }
        script += "@ENDDISK\r\n";
    }
    return script;
}

} // namespace mkdist
