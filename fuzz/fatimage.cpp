// A FAT image as a disk: the volume parser and everything a run does on it.
// Input: the bytes of an image.
//
// Checks: an image the parser takes can be walked (every directory to a
// fixed depth, every file read to its end), written to (a new file grown
// cluster by cluster, a directory made, an entry renamed and one deleted)
// and stays within its own bytes; damage is a Damaged result with a text,
// never a fault or a hang. Free clusters never exceed the clusters, and a
// write never takes more than it was given.
#include "fuzz/check.h"
#include "platform/fat/volume.h"

#include <string>
#include <vector>

namespace {

using fat::Status;

void walk(fat::Volume& volume, uint32_t directory, int depth) {
    std::vector<fat::Entry> entries;
    if (volume.list(directory, entries) != Status::Ok)
        return;
    std::vector<uint8_t> buffer(4096);
    for (fat::Entry& e : entries) {
        if (e.name == "." || e.name == "..")
            continue;
        if (e.is_directory()) {
            if (depth < 4 && e.first_cluster != 0)
                walk(volume, e.first_cluster, depth + 1);
            continue;
        }
        for (uint32_t offset = 0; offset < e.size && offset < (1u << 20);) {
            uint32_t got = 0;
            Status s = volume.read(e, offset, buffer.data(), 4096, got);
            fuzz::check(s == Status::Ok || !volume.damage().empty(), "damage has a text");
            fuzz::check(got <= 4096, "a read stays within its buffer");
            if (s != Status::Ok || got == 0)
                break;
            offset += got;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto volume = fat::Volume::parse(std::vector<uint8_t>(data, data + size), error);
    if (!volume) {
        fuzz::check(!error.empty(), "a refused image has a reason");
        return 0;
    }
    fuzz::check(volume->free_clusters() <= volume->layout().clusters, "free clusters fit");
    walk(*volume, fat::root_directory, 0);

    fat::Entry file;
    if (volume->create(fat::root_directory, "NEW.DAT", 0x20, 0x5A21, 0, file) == Status::Ok) {
        std::vector<uint8_t> chunk(3000, 0xA5);
        for (int i = 0; i < 4; ++i) {
            uint32_t written = 0;
            if (volume->write(file, file.size, chunk.data(), 3000, written) != Status::Ok)
                break;
            fuzz::check(written <= 3000, "a write takes at most what it was given");
        }
        volume->truncate(file, file.size / 2);
    }
    if (volume->make_directory(fat::root_directory, "DIR", 0x5A21, 0) == Status::Ok) {
        uint32_t made = 0;
        if (volume->directory({"DIR"}, made) == Status::Ok) {
            fat::Entry inner;
            for (int i = 0; i < 20; ++i)
                volume->create(made, "F" + std::to_string(i), 0x20, 0, 0, inner);
        }
    }
    std::vector<fat::Entry> entries;
    if (volume->list(fat::root_directory, entries) == Status::Ok) {
        for (const fat::Entry& e : entries) {
            if (e.is_directory())
                continue;
            if (volume->rename(e, fat::root_directory, "RENAMED.X") == Status::Ok)
                break;
        }
        for (const fat::Entry& e : entries)
            if (!e.is_directory() && e.name != "NEW.DAT")
                volume->remove(e);
    }
    for (auto [from, to] : volume->take_changes())
        fuzz::check(from < to && to <= volume->image().size(), "changes lie in the image");
    fuzz::check(volume->free_clusters() <= volume->layout().clusters, "free clusters still fit");
    return 0;
}
