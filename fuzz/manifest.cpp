// The mkdist manifest parser, and the disks it builds from a manifest it takes.
//
// The sources are the files of a fixed folder made once (see `sources`); a
// manifest that names anything else, or a disk folder that is not a plain
// name, is only parsed, so that the target writes nowhere but its own folder.
//
// Checks on a built distribution: every disk's DISK.ID is the product's
// identity; every plain file holds its source's bytes, a spanned one with the
// parts on the disks after it; every library and compressed file is a walk of
// member headers that ends at the file's end, each member's sizes and CRC
// those of its source, a stored member its bytes; INSTALL.DAT is the script's
// head, the disk blocks and its tail; a disk with a capacity has its image.
#include "tools/mkdist/manifest.h"
#include "fuzz/check.h"
#include "tools/mkdist/dist_formats.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The folder of sources and the folder the disks are built in, made once
// and removed at exit.
struct Fixture {
    fs::path root;
    fs::path sources;
    fs::path out;
    std::map<std::string, Bytes> files; // by source name

    Fixture() {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "ombrel-fuzz-XXXXXX").string();
        root = mkdtemp(pattern.data());
        sources = root / "src";
        out = root / "out";
        fs::create_directories(sources);
        Bytes text(reinterpret_cast<const uint8_t*>("Ombrel forms\r\nREADME\r\n"),
                   reinterpret_cast<const uint8_t*>("Ombrel forms\r\nREADME\r\n") + 22);
        Bytes runs;
        for (int i = 0; i < 3000; ++i)
            runs.push_back(static_cast<uint8_t>(i % 7 == 0 ? i : 'a' + i % 3));
        Bytes all_bytes;
        for (int i = 0; i < 512; ++i)
            all_bytes.push_back(static_cast<uint8_t>(i * 37));
        files = {{"a.txt", text}, {"b.bin", runs}, {"c.dat", all_bytes}, {"empty", {}}};
        for (const auto& [name, bytes] : files)
            std::ofstream(sources / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    const Bytes* source(const fs::path& path) const {
        if (path.parent_path() != sources)
            return nullptr;
        auto it = files.find(path.filename().string());
        return it == files.end() ? nullptr : &it->second;
    }
};

// Whether building `m` reads only the fixture's sources and writes only
// inside its output folder.
bool stays_inside(const Fixture& fixture, const mkdist::Manifest& m) {
    for (const std::filesystem::path* other : {&m.installer, &m.script_head, &m.script_tail})
        if (!other->empty() && !fixture.source(*other))
            return false;
    for (const mkdist::DiskSpec& disk : m.disks) {
        if (disk.folder.empty() || disk.folder == "." || disk.folder == ".." ||
            disk.folder.find('/') != std::string::npos)
            return false;
        for (const mkdist::EntrySpec& e : disk.entries) {
            if (e.kind != mkdist::EntryKind::Library && !fixture.source(e.source))
                return false;
            for (const mkdist::MemberSpec& ms : e.members)
                if (!fixture.source(ms.source))
                    return false;
        }
    }
    return true;
}

uint32_t hex_field(const Bytes& file, size_t at, size_t digits) {
    uint32_t value = 0;
    auto begin = reinterpret_cast<const char*>(file.data() + at);
    auto [end, error] = std::from_chars(begin, begin + digits, value, 16);
    fuzz::check(error == std::errc() && end == begin + digits, "a header field is hexadecimal");
    return value;
}

// The members of a library file against the sources and methods they were
// built from.
void check_members(const Bytes& file, const std::vector<const Bytes*>& sources,
                   const std::vector<mkdist::Method>& methods) {
    size_t at = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        fuzz::check(file.size() - at >= mkdist::member_header_size, "a member has its header");
        uint32_t stored_size = hex_field(file, at + 8, 8);
        uint32_t size = hex_field(file, at + 16, 8);
        uint16_t stored_crc = static_cast<uint16_t>(hex_field(file, at + 24, 4));
        uint16_t crc = static_cast<uint16_t>(hex_field(file, at + 28, 4));
        at += mkdist::member_header_size;
        fuzz::check(file.size() - at >= stored_size, "a member's stored bytes are in the file");
        Bytes stored(file.begin() + static_cast<long>(at),
                     file.begin() + static_cast<long>(at + stored_size));
        at += stored_size;
        fuzz::check(size == sources[i]->size(), "a member's size is its source's");
        fuzz::check(crc == mkdist::crc16(*sources[i]), "a member's CRC is its source's");
        fuzz::check(stored_crc == mkdist::crc16(stored), "a member's stored CRC is of its bytes");
        if (methods[i] == mkdist::Method::Stored)
            fuzz::check(stored == *sources[i], "a stored member holds its source's bytes");
    }
    fuzz::check(at == file.size(), "the members end at the end of the file");
}

fs::path on_disk(const fs::path& folder, std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return folder / name;
}

void check_distribution(const Fixture& fixture, const mkdist::Manifest& m,
                        const mkdist::Distribution& made) {
    if (m.script_line) {
        Bytes script = *fixture.source(m.script_head);
        script.insert(script.end(), made.script.begin(), made.script.end());
        if (!m.script_tail.empty())
            script.insert(script.end(), fixture.source(m.script_tail)->begin(),
                          fixture.source(m.script_tail)->end());
        fuzz::check(read_file(fixture.out / m.disks.front().folder / "INSTALL.DAT") == script,
                    "INSTALL.DAT is the head, the disk blocks and the tail");
    }
    for (size_t d = 0; d < m.disks.size(); ++d) {
        const mkdist::DiskSpec& disk = m.disks[d];
        if (disk.format)
            fuzz::check(fs::file_size(fixture.out / (disk.folder + ".img")) ==
                            fat::image_bytes(*disk.format),
                        "a disk with a capacity has its image");
        fs::path folder = fixture.out / disk.folder;
        std::string id = mkdist::disk_id_text(m.product, m.version, disk.label);
        fuzz::check(read_file(folder / "DISK.ID") == Bytes(id.begin(), id.end()),
                    "DISK.ID names the product, its version and the disk");
        for (const mkdist::EntrySpec& e : disk.entries) {
            Bytes file = read_file(on_disk(folder, e.name));
            switch (e.kind) {
            case mkdist::EntryKind::Plain:
                // A spanned file goes on over the next disks, first its own or, when it had
                // no room there, the next one that takes some of it.
                for (size_t next = d + 1; e.span && next < m.disks.size() &&
                                          file.size() < fixture.source(e.source)->size();
                     ++next) {
                    const Bytes part =
                        read_file(on_disk(fixture.out / m.disks[next].folder, e.name));
                    file.insert(file.end(), part.begin(), part.end());
                }
                fuzz::check(file == *fixture.source(e.source), "a plain file is its source");
                break;
            case mkdist::EntryKind::Compressed:
                check_members(file, {fixture.source(e.source)}, {mkdist::Method::Lzw});
                break;
            case mkdist::EntryKind::Library: {
                std::vector<const Bytes*> sources;
                std::vector<mkdist::Method> methods;
                for (const mkdist::MemberSpec& ms : e.members) {
                    sources.push_back(fixture.source(ms.source));
                    methods.push_back(ms.method);
                }
                check_members(file, sources, methods);
                break;
            }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Fixture fixture;
    const std::string text(reinterpret_cast<const char*>(data), size);
    mkdist::Manifest manifest;
    try {
        manifest = mkdist::parse_manifest(text, fixture.sources);
    } catch (const mkdist::ManifestError&) {
        return 0;
    }
    if (!stays_inside(fixture, manifest))
        return 0;
    bool built = true;
    mkdist::Distribution made;
    try {
        made = mkdist::build_distribution(manifest, fixture.out);
    } catch (const std::exception&) {
        built = false; // e.g. a file where a folder must go
    }
    if (built)
        check_distribution(fixture, manifest, made);
    std::error_code ignored;
    fs::remove_all(fixture.out, ignored);
    return 0;
}
