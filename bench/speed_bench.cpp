// The speed of the installation set beside its anchors, in one run: the
// CRC-16 beside the byte table, the LZW decoder and encoder beside giflib's
// on the same data and the decoder beside wuffs's on one stream, a plain install through the real
// installer on the PC model beside a C copy loop of the installer's own read and write sizes, and
// the cost of an install per file as the file count grows.
//
// Each pair is timed in alternating rounds and each figure is the median of
// its rounds, so that a slow moment of the machine touches both sides.
#include "install/engine/crc16.h"
#include "install/engine/lzw.h"
#include "install/main/main_flow.h"
#include "install/main/session.h"
#include "install/plan/plan.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"
#include "platform/pc/machine.h"
#include "tools/mkdist/lzw_encode.h"

#ifdef OMBREL_HAS_WUFFS
#include OMBREL_WUFFS_FILE // its declarations; the build compiles its implementation
#endif

#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
constexpr size_t mib = 1 << 20;

// The steady clock does not jump when the system time is set, so a round cannot come out negative.
// An exception from the work passes straight through and no time is returned, which lets a failed
// check inside timed work stop its race.
double seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes its own copy, so sorting leaves the caller's list in round order. The list must hold at
// least one value. The round counts used here are odd (15, 7, 5, 3, 1), so the middle element is
// the true median; an even count would give the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times `ours` and `anchor` in alternating rounds, `before` run untimed
// ahead of each; the medians in seconds.
struct Timing {
    double ours, anchor;
};
Timing race(
    int rounds, const std::function<void()>& ours, const std::function<void()>& anchor,
    const std::function<void()>& before = [] {}) {
    std::vector<double> a, b;
    for (int r = 0; r < rounds; ++r) {
        before();
        a.push_back(seconds(ours));
        before();
        b.push_back(seconds(anchor));
    }
    return {median(a), median(b)};
}

// Decimal units, although the data sizes are binary: 16 MiB is 16,777,216 bytes, so 0.1 s prints
// "168 MB/s" and 0.01 s prints "1.7 GB/s". The format and the value are picked by the same test
// and must stay in step.
std::string rate(size_t bytes, double s) {
    char text[40];
    double mb = static_cast<double>(bytes) / s / 1e6;
    std::snprintf(text, sizeof text, mb >= 1000 ? "%.1f GB/s" : "%.0f MB/s",
                  mb >= 1000 ? mb / 1000 : mb);
    return text;
}

// The ratio is the anchor's time over ours, so above 1 means ours is faster. Callers pass 0 when
// there is no ratio to show, and the column then keeps its dash.
void row(const std::string& work, const std::string& ours, const std::string& anchor, double ratio,
         const std::string& goal) {
    char ratio_text[16] = "-";
    if (ratio > 0)
        std::snprintf(ratio_text, sizeof ratio_text, "%.2fx", ratio);
    std::printf("%-38s %-14s %-30s %-7s %s\n", work.c_str(), ours.c_str(), anchor.c_str(),
                ratio_text, goal.c_str());
    // Later rows can take long to measure; flushing shows each one as soon as it is known, also
    // when the output goes to a pipe or a file.
    std::fflush(stdout);
}

// Mixed data, as an installation set holds it: stretches of text, of a small
// alphabet (tables, bitmaps), of random bytes (compressed or machine code)
// and of runs.
Bytes mixed(size_t n) {
    static const char* words[] = {"form ", "field ", "invoice ", "total ",
                                  "date ", "name ",  "\r\n",     "page "};
    // The fixed seed gives the same bytes on every run, so rates and compressed sizes can be
    // compared between runs. Adding, dropping or reordering calls to gen() changes all the data
    // after that point.
    std::mt19937 gen(1);
    Bytes d;
    d.reserve(n);
    while (d.size() < n) {
        unsigned kind = gen() % 4;
        // A stretch is 1,000 to 60,999 bytes long, unless the data fills up first.
        size_t stretch = 1000 + gen() % 60000;
        // The length is tested only between words, bytes or runs, not inside them, so a stretch
        // may end a little late and the data may grow past n; the resize at the end cuts it to
        // size.
        for (size_t i = 0; i < stretch && d.size() < n;) {
            if (kind == 0) {
                for (const char* w = words[gen() % 8]; *w; ++w, ++i)
                    d.push_back(static_cast<uint8_t>(*w));
            } else if (kind == 1) {
                d.push_back(static_cast<uint8_t>(gen() % 16));
                ++i;
            } else if (kind == 2) {
                d.push_back(static_cast<uint8_t>(gen()));
                ++i;
            } else {
                auto b = static_cast<uint8_t>(gen());
                // Here `i` advances inside the run, 1 to 200 bytes at a time, so that it counts
                // bytes as in the other kinds.
                for (size_t k = 1 + gen() % 200; k > 0; --k, ++i)
                    d.push_back(b);
            }
        }
    }
    d.resize(n);
    return d;
}

// --- CRC-16 ---------------------------------------------------------------

void crc_rows() {
    Bytes data(16 * mib);
    std::mt19937 gen(2);
    for (auto& b : data)
        b = static_cast<uint8_t>(gen());
    // Storing each result in a volatile keeps the compiler from dropping a CRC call whose value
    // nobody reads.
    volatile uint16_t sink = 0;
    // Wraps one CRC function as work for race. The function pointer is captured by value because
    // the parameter is gone once `run` returns; the data and the sink outlive the races and are
    // taken by reference.
    auto run = [&](uint16_t (*crc)(uint16_t, const void*, size_t)) {
        return [&, crc] { sink = crc(0xFFFF, data.data(), data.size()); };
    };
    Timing slice = race(15, run(crc16_slice16), run(crc16_bytewise));
    row("CRC-16, 16 MiB, slice-by-16", rate(data.size(), slice.ours),
        "byte table " + rate(data.size(), slice.anchor), slice.anchor / slice.ours,
        ">= 10x the byte table");
#ifdef CRC16_HAS_CLMUL
    // The macro says that the code was built in, this call whether the processor can run it. Each
    // variant races the byte table anew, so that both sides of a ratio come from the same rounds.
    if (crc16_clmul_supported()) {
        Timing fold = race(15, run(crc16_clmul), run(crc16_bytewise));
        row("CRC-16, 16 MiB, carry-less multiply", rate(data.size(), fold.ours),
            "byte table " + rate(data.size(), fold.anchor), fold.anchor / fold.ours,
            ">= 30x the byte table");
        if (crc16_wide_clmul_supported()) {
            Timing wide = race(15, run(crc16_wide_clmul), run(crc16_bytewise));
            row("  the same, 256 bits (crc16 takes it)", rate(data.size(), wide.ours),
                "byte table " + rate(data.size(), wide.anchor), wide.anchor / wide.ours,
                ">= 30x the byte table");
        }
        // Leaves out the "not here" row below, which is reached when the code is not built in or
        // the processor lacks the instructions.
        return;
    }
#endif
    row("CRC-16, carry-less multiply", "not here", "", 0, "");
}

// --- LZW, beside giflib and wuffs -------------------------------------------

// The data as one 8-bit GIF image, 4096 pixels wide.
constexpr int gif_width = 4096;

// giflib's output callback. UserData is the pointer given to EGifOpen, here the growing vector;
// returning the full count tells giflib that the write succeeded.
int gif_write(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

Bytes gif_encode(const Bytes& data) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gif_write, &error);
    ColorMapObject* colours = GifMakeMapObject(256, nullptr);
    // Only whole lines are encoded, so the data size must be a multiple of 4096: 16 MiB gives
    // 4,096 lines. A GIF height is a 16-bit field, which limits the image to 65,535 lines.
    int height = static_cast<int>(data.size() / gif_width);
    if (!gif || !colours || EGifPutScreenDesc(gif, gif_width, height, 8, 0, colours) != GIF_OK ||
        EGifPutImageDesc(gif, 0, 0, gif_width, height, false, nullptr) != GIF_OK)
        throw std::runtime_error("giflib: cannot start the image");
    for (int y = 0; y < height; ++y)
        if (EGifPutLine(gif, const_cast<GifByteType*>(data.data()) + size_t(y) * gif_width,
                        gif_width) != GIF_OK)
            throw std::runtime_error("giflib: cannot encode a line");
    // Closing writes the trailer, so `out` is a complete GIF only after this call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(colours);
    return out;
}

// Where the next callback goes on reading. The bytes are borrowed and must outlive the decoding.
struct GifSource {
    const Bytes* bytes;
    size_t pos;
};

// Near the end it hands over only what is left, and then 0, which giflib takes as a failed read
// and not as more data.
int gif_read(GifFileType* gif, GifByteType* into, int count) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    size_t n = std::min(static_cast<size_t>(count), source->bytes->size() - source->pos);
    std::memcpy(into, source->bytes->data() + source->pos, n);
    source->pos += n;
    return static_cast<int>(n);
}

// giflib's decoder over the whole image, line by line into `image`.
void gif_decode(const Bytes& gif_file, Bytes& image) {
    GifSource source{&gif_file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, gif_read, &error);
    GifRecordType record;
    do {
        if (!gif || DGifGetRecordType(gif, &record) != GIF_OK)
            throw std::runtime_error("giflib: cannot read the image");
        if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK)
                throw std::runtime_error("giflib: no image");
            for (size_t y = 0; y < image.size() / gif_width; ++y)
                if (DGifGetLine(gif, image.data() + y * gif_width, gif_width) != GIF_OK)
                    throw std::runtime_error("giflib: cannot decode a line");
        }
    } while (record != TERMINATE_RECORD_TYPE);
    DGifCloseFile(gif, &error);
}

#ifdef OMBREL_HAS_WUFFS
// The LZW code stream of a GIF file's one image: its data sub-blocks joined.
Bytes gif_code_stream(const Bytes& gif_file) {
    size_t at = 13; // the header and the logical screen descriptor
    auto table_size = [&](uint8_t flags) { return flags & 0x80 ? 3u << ((flags & 7) + 1) : 0u; };
    auto need = [&](size_t n) {
        if (at + n > gif_file.size())
            throw std::runtime_error("the GIF file ends early");
    };
    need(0);
    at += table_size(gif_file[10]);
    auto skip_sub_blocks = [&](Bytes* into) {
        for (;;) {
            need(1);
            size_t n = gif_file[at++];
            if (n == 0)
                return;
            need(n);
            if (into)
                into->insert(into->end(), gif_file.begin() + at, gif_file.begin() + at + n);
            at += n;
        }
    };
    for (;;) {
        need(1);
        uint8_t introducer = gif_file[at++];
        if (introducer == 0x21) { // an extension: its label, then sub-blocks
            need(1);
            ++at;
            skip_sub_blocks(nullptr);
        } else if (introducer == 0x2C) {
            need(10);
            at += 8;
            at += table_size(gif_file[at++]);
            need(1);
            if (gif_file[at++] != 8)
                throw std::runtime_error("the GIF image is not of 8-bit codes");
            Bytes stream;
            skip_sub_blocks(&stream);
            return stream;
        } else {
            throw std::runtime_error("the GIF file has no image");
        }
    }
}
#endif

// The installer's way with each block: it is written out and carried into
// the CRC; here it is copied to the image.
class CheckedOutput final : public LzwOutput {
  public:
    explicit CheckedOutput(Bytes& image) : image_(image) {}
    void block(std::span<const uint8_t> bytes) override {
        // Nothing here grows the image: it must already have room for all that is decoded. `size`
        // is both the place for the next block and the total so far, so it moves only after the
        // copy.
        std::memcpy(image_.data() + size, bytes.data(), bytes.size());
        size += bytes.size();
        crc = crc16(crc, bytes.data(), bytes.size());
    }
    size_t size = 0;
    // The same start value as for `expected` in lzw_rows; the two must agree for the check to
    // pass.
    uint16_t crc = 0xFFFF;

  private:
    Bytes& image_;
};

// One decode of `stream` by ours into `image`, each block carried into the
// CRC; it must give `size` bytes of CRC `crc` back, to the end code.
void decode_checked(const Bytes& stream, Bytes& image, LzwHostMemory& memory, size_t size,
                    uint16_t crc) {
    LzwSpanInput input(stream);
    CheckedOutput output(image);
    LzwCarry carry;
    LzwResult r = lzw_decode(memory.memory(), carry, input, output);
    output.block(std::span<const uint8_t>(memory.block.data(), r.tail));
    if (r.stop != LzwStop::end_code || output.size != size || output.crc != crc)
        throw std::runtime_error("the decoder did not give the data back");
}

// Ours and wuffs on one stream, giflib's (codes of at most 12 bits, which
// wuffs takes and mkdist's 13-bit streams are not), each block copied to the
// image and carried into the CRC.
void wuffs_row(const Bytes& data, const Bytes& gif_file, uint16_t expected, LzwHostMemory& memory) {
    const char* work = "LZW decode, giflib's stream, with CRC";
#ifdef OMBREL_HAS_WUFFS
    const Bytes stream = gif_code_stream(gif_file);
    Bytes ours_image(data.size()), wuffs_image(data.size());
    auto decode_ours = [&] { decode_checked(stream, ours_image, memory, data.size(), expected); };
    Bytes wuffs_block(memory.block.size());
    std::vector<uint8_t> wuffs_state(sizeof__wuffs_lzw__decoder());
    auto* decoder = reinterpret_cast<wuffs_lzw__decoder*>(wuffs_state.data());
    auto decode_wuffs = [&] {
        CheckedOutput output(wuffs_image);
        // Literals of 8 bits, as in a GIF; each filled block goes out as ours do.
        wuffs_base__status status =
            wuffs_lzw__decoder__initialize(decoder, wuffs_state.size(), WUFFS_VERSION,
                                           WUFFS_INITIALIZE__LEAVE_INTERNAL_BUFFERS_UNINITIALIZED);
        if (status.repr == nullptr)
            status = wuffs_lzw__decoder__set_quirk(decoder, WUFFS_LZW__QUIRK_LITERAL_WIDTH_PLUS_ONE,
                                                   8 + 1);
        wuffs_base__io_buffer src =
            wuffs_base__ptr_u8__reader(const_cast<uint8_t*>(stream.data()), stream.size(), true);
        wuffs_base__io_buffer dst =
            wuffs_base__ptr_u8__writer(wuffs_block.data(), wuffs_block.size());
        bool ended = false;
        while (!ended &&
               (status.repr == nullptr || status.repr == wuffs_base__suspension__short_write)) {
            status =
                wuffs_lzw__decoder__transform_io(decoder, &dst, &src, wuffs_base__empty_slice_u8());
            output.block({wuffs_block.data(), dst.meta.wi});
            dst.meta.wi = 0;
            ended = status.repr == nullptr;
        }
        if (!ended || output.size != data.size() || output.crc != expected)
            throw std::runtime_error("wuffs did not give giflib's data back");
    };
    Timing decode = race(7, decode_ours, decode_wuffs);
    row(work, rate(data.size(), decode.ours), "wuffs " + rate(data.size(), decode.anchor),
        decode.anchor / decode.ours, ">= 1.2x wuffs");
#else
    (void)data, (void)gif_file, (void)expected, (void)memory;
    row(work, "not measured", "wuffs: no source", 0, ">= 1.2x wuffs");
#endif
}

void lzw_rows() {
    const Bytes data = mixed(16 * mib);
    const Bytes stream = mkdist::lzw_encode(data);
    const Bytes gif_file = gif_encode(data);
    const uint16_t expected = crc16(0xFFFF, data.data(), data.size());

    Bytes ours_image(data.size()), gif_image(data.size());
    LzwHostMemory memory;
    auto decode_ours = [&] { decode_checked(stream, ours_image, memory, data.size(), expected); };
    auto decode_gif = [&] { gif_decode(gif_file, gif_image); };
    Timing decode = race(7, decode_ours, decode_gif);
    if (gif_image != data)
        throw std::runtime_error("giflib did not give the data back");
    row("LZW decode, 16 MiB mixed, with CRC", rate(data.size(), decode.ours),
        "giflib " + rate(data.size(), decode.anchor), decode.anchor / decode.ours,
        ">= 2.0x giflib");
    wuffs_row(data, gif_file, expected, memory);

    Bytes ours_stream, gif_stream;
    Timing encode = race(
        5, [&] { ours_stream = mkdist::lzw_encode(data); }, [&] { gif_stream = gif_encode(data); });
    row("LZW encode, 16 MiB mixed", rate(data.size(), encode.ours),
        "giflib " + rate(data.size(), encode.anchor), encode.anchor / encode.ours,
        ">= 1.5x giflib's encoder");
    std::printf("%-38s %-14s %-30s\n", "  compressed size",
                (std::to_string(ours_stream.size() * 100 / data.size()) + "%").c_str(),
                ("giflib " + std::to_string(gif_stream.size() * 100 / data.size()) + "%").c_str());
}

// --- Installs on the PC model -----------------------------------------------

// Answers every wait for a key with Enter; a run that keeps asking is stuck.
class EnterConsole final : public pc::Console {
  public:
    // The first 50 waits are answered and the 51st throws, with the screen dump as its text to
    // show where the run was held up. Each run has its own console, so the count starts again for
    // each install.
    void wait_key(pc::Machine& m) override {
        if (++waits > 50)
            throw pc::InputExhausted(m.dump_screen());
        // The BIOS form of the key: scan code 1C in the high byte, carriage return 0D in the low
        // byte.
        m.type_key(0x1C0D);
    }
    void poll(pc::Machine&) override {}
    void bell() override {}
    int waits = 0;
};

// The result of fclose counts too, since buffered bytes may reach the disk, and fail, only then.
void write_file(const fs::path& path, const uint8_t* bytes, size_t count) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes, 1, count, f) != count || std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + path.string());
}

// A distribution disk of `count` files of `size` bytes each, taken from
// `data`, with the script lines that mkdist writes for plain files.
struct Distribution {
    fs::path root, dist, out;
    std::vector<std::string> names;
    std::vector<uint16_t> crcs; // each file's CRC-16, as the script gives it
    size_t size;
};

Distribution make_distribution(const fs::path& root, size_t count, size_t size, const Bytes& data) {
    Distribution d{root, root / "dist", root / "out", {}, {}, size};
    fs::remove_all(root);
    fs::create_directories(d.dist);
    fs::create_directories(d.out);
    std::string script = "@DEFINEPROJECT\r\n"
                         "@NAME = \"Bench\"\r\n"
                         "@VERSION = \"1.0\"\r\n"
                         "@OUTDRIVE = C\r\n"
                         "@SUBDIR = \"BENCH\"\r\n"
                         "@REQUIRES @HARDDISK\r\n"
                         "@ENDPROJECT\r\n"
                         "@DEFINEDISK\r\n    @LABEL = \"Disk 1\"\r\n";
    for (size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "F%04zu.DAT", i);
        const uint8_t* bytes = data.data() + (i * 7919 * 64) % (data.size() - size);
        write_file(d.dist / name, bytes, size);
        d.crcs.push_back(crc16(0xFFFF, bytes, size));
        script += std::string("    @FILE ") + name + " @SIZE " + std::to_string(size) + " @CRC " +
                  std::to_string(d.crcs.back()) + "\r\n";
        d.names.push_back(name);
    }
    script += "@ENDDISK\r\n";
    write_file(d.dist / "INSTALL.DAT", reinterpret_cast<const uint8_t*>(script.data()),
               script.size());
    const std::string id = "Bench\r\n1.0\r\nDisk 1\r\n";
    write_file(d.dist / "DISK.ID", reinterpret_cast<const uint8_t*>(id.data()), id.size());
    return d;
}

// A type of its own, so that install_rows can tell an install that did not complete from a failure
// to write files or to copy.
struct InstallFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What DOSBox 0.74's 632 KB leave a program started from a batch file with
// nothing resident, before the program takes its own memory: FREEMEM.COM of
// the DOSBox tests measures INSTALL.EXE's free memory at its start as this
// less the image's size in memory.
constexpr uint32_t dosbox_program_bytes = 643648;

// INSTALL.EXE's free memory at its start under DOSBox, for the image of this
// build: its size in memory is its load module, the paragraphs its header
// asks for beyond it (the zero-filled data and the stack) and the program
// segment prefix.
uint32_t read_dosbox_free_bytes() {
#ifdef OMBREL_INSTALL_EXE
    std::ifstream image(OMBREL_INSTALL_EXE, std::ios::binary);
    uint8_t header[12] = {};
    if (!image.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != 'M' ||
        header[1] != 'Z')
        throw std::runtime_error("cannot read the header of " + std::string(OMBREL_INSTALL_EXE));
    auto word = [&](int at) { return static_cast<uint32_t>(header[at] | header[at + 1] << 8); };
    const uint32_t last_page = word(2), pages = word(4), header_paragraphs = word(8);
    const uint32_t load = pages * 512 - (last_page ? 512 - last_page : 0) - header_paragraphs * 16;
    return dosbox_program_bytes - (load + word(10) * 16 + 256);
#else
    throw std::runtime_error("INSTALL.EXE is not built here: its free memory is not known");
#endif
}

// Read once: the installs that are timed take it from here.
uint32_t dosbox_free_bytes() {
    static const uint32_t bytes = read_dosbox_free_bytes();
    return bytes;
}

constexpr uint32_t whole_copy_buffer = 64000;

// The previous run's output gone, before a run and outside its time: the
// deletion of 200 MiB costs the host as much as writing it, the same for
// both sides.
void clear_output(const Distribution& d) {
    fs::remove_all(d.out / "BENCH");
}

// One run of the installer from A: to C:, to its end, into a C:\BENCH that is
// not there; the copy buffer's size.
uint32_t run_installer(const Distribution& d) {
    pc::MachineProfile profile = pc::default_profile();
    profile.dos_free_bytes = dosbox_free_bytes();
    pc::Machine machine(profile);
    machine.map_removable('A', {pc::Medium{d.dist.string(), false, pc::Capacity::Folder}});
    machine.map_fixed('C', d.out.string());
    machine.set_start("A:\\");
    EnterConsole console;
    machine.attach_console(&console);
    pc::bind(&machine);
    int status = -1;
    // The session outlives the run: the copy buffer stays in it, since a
    // script without a closing block never gives the buffer back.
    auto session = std::make_unique<Session>();
    try {
        run_install(*session);
    } catch (const pc::ProgramExit& e) {
        status = e.status;
    }
    pc::bind(nullptr);
    if (status != 1 || !fs::exists(d.out / "BENCH" / d.names.back()))
        throw InstallFailed("the installation of " + std::to_string(d.names.size()) +
                            " files did not complete");
    return static_cast<uint32_t>(session->copying.buffer.end - session->copying.buffer.start);
}

// The installer's reading and writing without the installer: the same copy
// buffer of 64,000 bytes, read chunks of at most 61,440 bytes that stop 10
// bytes short of its end, a flush when less than a tenth is free or the files
// end, written in chunks of 30,720 bytes, the CRC-16 carried over the bytes
// read (the check the script asks of every file), and the dates set. Each
// output is written as the installer writes it, under the staging name
// NEWFILE.$$$ made at its first flush and renamed to its own once complete.
void copy_loop(const Distribution& d) {
    const fs::path folder = d.out / "BENCH";
    const std::string staging = (folder / "NEWFILE.$$$").string();
    fs::create_directories(folder);
    constexpr size_t buffer_size = 64000, read_chunk = 61440, write_chunk = 30720;
    std::vector<uint8_t> buffer(buffer_size);
    struct Pending {
        size_t file;
        int out;
        size_t start, length;
        bool complete;
    };
    std::vector<Pending> pending;
    size_t pos = 0;

    auto flush = [&] {
        for (Pending& p : pending) {
            if (p.out < 0) {
                p.out = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (p.out < 0)
                    throw std::runtime_error("copy loop: cannot create " + staging);
            }
            for (size_t done = 0; done < p.length;) {
                size_t n = std::min(write_chunk, p.length - done);
                if (::write(p.out, buffer.data() + p.start + done, n) != static_cast<ssize_t>(n))
                    throw std::runtime_error("copy loop: write failed");
                done += n;
            }
            if (p.complete) {
                timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
                ::futimens(p.out, times);
                ::close(p.out);
                if (::rename(staging.c_str(), (folder / d.names[p.file]).c_str()) != 0)
                    throw std::runtime_error("copy loop: cannot rename " + staging);
            }
        }
        std::erase_if(pending, [](const Pending& p) { return p.complete; });
        for (Pending& p : pending)
            p.start = p.length = 0;
        pos = 0;
    };
    for (size_t file = 0; file < d.names.size(); ++file) {
        const std::string& name = d.names[file];
        int in = ::open((d.dist / name).c_str(), O_RDONLY);
        if (in < 0)
            throw std::runtime_error("copy loop: cannot open " + name);
        pending.push_back({file, -1, pos, 0, false});
        uint16_t crc = 0xFFFF;
        for (size_t rest = d.size; rest > 0;) {
            size_t tail = buffer_size - pos;
            size_t chunk = std::min(read_chunk, tail < rest ? tail - 10 : rest);
            if (::read(in, buffer.data() + pos, chunk) != static_cast<ssize_t>(chunk))
                throw std::runtime_error("copy loop: read failed");
            crc = crc16(crc, buffer.data() + pos, chunk);
            pending.back().length += chunk;
            pos += chunk;
            rest -= chunk;
            pending.back().complete = rest == 0;
            if (buffer_size / 10 > buffer_size - pos)
                flush();
        }
        ::close(in);
        if (crc != d.crcs[file])
            throw std::runtime_error("copy loop: CRC error in " + name);
    }
    flush();
}

// Whether the copy buffer is still whole beside a plan of 8,000 entries, and
// the largest plan (to within 50 entries) beside which it is.
void copy_buffer_rows(const fs::path& root, const Bytes& data) {
    auto buffer_beside = [&](size_t count) {
        return run_installer(make_distribution(root / "buffer", count, 16, data));
    };
    // A plan that does not fit at all has no buffer beside it.
    auto whole = [&](size_t count) {
        try {
            return buffer_beside(count) == whole_copy_buffer;
        } catch (const InstallFailed&) {
            return false;
        }
    };
    uint32_t at_8000 = buffer_beside(8000);
    row("Copy buffer beside 8000 entries", std::to_string(at_8000) + " bytes",
        "whole " + std::to_string(whole_copy_buffer) + " bytes",
        static_cast<double>(at_8000) / whole_copy_buffer, "whole");
    size_t low = 0, high = 8000;
    if (at_8000 == whole_copy_buffer) {
        low = 8000;
        for (high = 9000; whole(high); high += 1000)
            low = high;
    }
    while (high - low > 50) {
        size_t mid = (low + high) / 2;
        (whole(mid) ? low : high) = mid;
    }
    fs::remove_all(root / "buffer");
    row("Largest plan beside a whole buffer", std::to_string(low) + " entries", "", 0,
        ">= 8000 entries");
}

// A plain install of 200 MiB in 400 files beside the copy loop, in `rounds`
// rounds.
void plain_row(const fs::path& root, const Bytes& data, int rounds) {
    Distribution d = make_distribution(root / "plain", 400, 512 * 1024, data);
    Timing plain = race(
        rounds, [&] { run_installer(d); }, [&] { copy_loop(d); }, [&] { clear_output(d); });
    size_t total = d.names.size() * d.size;
    row("Plain install, 200 MiB in 400 files", rate(total, plain.ours),
        "copy loop+CRC " + rate(total, plain.anchor), plain.anchor / plain.ours, ">= 0.95x");
    fs::remove_all(d.root);
}

void install_rows(const fs::path& root) {
    const Bytes data = mixed(16 * mib);
    plain_row(root, data, 15);
    // The cost per file at 100, 1,000 and 5,000 files; when a count does not
    // fit in DOS memory, the largest that does (to within 50 files) stands
    // beside it.
    double first = 0;
    auto per_file_row = [&](size_t count, int rounds) {
        Distribution d = make_distribution(root / "small", count, 1000, data);
        std::vector<double> ours, anchor;
        for (int r = 0; r < rounds; ++r) {
            clear_output(d);
            ours.push_back(seconds([&] { run_installer(d); }));
            clear_output(d);
            anchor.push_back(seconds([&] { copy_loop(d); }));
        }
        fs::remove_all(d.root);
        double per_file = median(ours) / static_cast<double>(count) * 1000;
        if (first == 0)
            first = per_file;
        char text[3][64];
        std::snprintf(text[0], sizeof text[0], "%.3f ms/file", per_file);
        std::snprintf(text[1], sizeof text[1], "copy loop %.3f ms/file",
                      median(anchor) / static_cast<double>(count) * 1000);
        std::snprintf(text[2], sizeof text[2], "constant; now %.2fx the cost at 100",
                      per_file / first);
        row("Install of " + std::to_string(count) + " files of 1000 bytes", text[0], text[1], 0,
            text[2]);
    };
    // A plain entry's DOS memory: its record and its name, carved from the
    // plan's pool (the output takes the source name, so no second copy).
    const size_t per_entry = (sizeof(FileDef) + std::strlen("F0000.DAT") + 1 + 3) / 4 * 4;
    row("Plan memory per plain entry", std::to_string(per_entry) + " bytes", "before 144 bytes",
        144.0 / static_cast<double>(per_entry), "<= 40 bytes, names included");
    size_t fits = 0;
    for (size_t count : {100, 1000, 8000, 10000}) {
        try {
            per_file_row(count, count > 1000 ? 1 : 3);
            fits = count;
            if (count == 8000)
                copy_buffer_rows(root, data);
        } catch (const InstallFailed&) {
            if (count <= 8000)
                throw;
            row("Install of " + std::to_string(count) + " files of 1000 bytes", "out of memory", "",
                0, "the plan does not fit in DOS memory");
            size_t low = fits, high = count;
            while (high - low > 50) {
                size_t mid = (low + high) / 2;
                try {
                    run_installer(make_distribution(root / "small", mid, 1000, data));
                    low = mid;
                } catch (const InstallFailed&) {
                    high = mid;
                }
            }
            per_file_row(low, 3);
            row("Largest plan in " + std::to_string(dosbox_free_bytes() / 1024) + " KB",
                std::to_string(low) + " entries", "before 2490 entries",
                static_cast<double>(low) / 2490, ">= 8000 entries");
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/ombrel-bench.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("speed_bench: mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    try {
        std::printf("%-38s %-14s %-30s %-7s %s\n", "Work", "Ours", "Anchor", "Ratio", "Goal");
        // A section named on the command line runs alone: crc, lzw or install.
        const std::string only = argc > 1 ? argv[1] : "";
        if (only.empty() || only == "crc")
            crc_rows();
        if (only.empty() || only == "lzw")
            lzw_rows();
        if (only.empty() || only == "install")
            install_rows(root);
        // The plain install's row alone, in ROUNDS rounds: plain ROUNDS.
        if (only == "plain")
            plain_row(root, mixed(16 * mib), argc > 2 ? std::stoi(argv[2]) : 5);
        // One install of COUNT files of SIZE bytes and nothing else, to be
        // looked at under a profiler: once COUNT SIZE; loop COUNT SIZE runs
        // the copy loop over the same files instead.
        if ((only == "once" || only == "loop") && argc > 3) {
            const Bytes data = mixed(16 * mib);
            Distribution d =
                make_distribution(root / "once", std::stoul(argv[2]), std::stoul(argv[3]), data);
            if (only == "once")
                run_installer(d);
            else
                copy_loop(d);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "speed_bench: %s\n", e.what());
        fs::remove_all(root);
        return 1;
    }
    fs::remove_all(root);
    return 0;
}
