// The emulated machine: unicorn in 16-bit mode with the first megabyte mapped, the video window
// at A000h as MMIO so that every access reaches the display object, and hooks for the port
// instructions and the software interrupts the drivers use.
#include "machine.h"

#include "tools/mkmz/mz_header.h" // the image header layout

#include <unicorn/unicorn.h>

#include <algorithm> // std::copy
#include <cstdio>    // std::snprintf for fault texts
#include <cstring>   // std::memcpy of the header
#include <fstream>   // read_file
#include <iterator>  // std::istreambuf_iterator
#include <stdexcept> // std::runtime_error

namespace x86 {

namespace {

constexpr std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
    return (std::uint32_t{segment} << 4) + offset;
}

// Where the caller's side of a call lives: its stack, the place the driver returns to, and the
// Adapter Interface's entry-point table with one small trap routine per function.
constexpr std::uint16_t caller_stack_segment = DriverMachine::caller_stack_segment;
constexpr std::uint16_t caller_stack_pointer = DriverMachine::caller_stack_pointer;
constexpr std::uint16_t return_segment = 0x0050;
constexpr std::uint16_t return_offset = 0x0000;
constexpr std::uint16_t ai_segment = 0x0060;
constexpr std::uint16_t ai_table_offset = 0x0000;
constexpr unsigned ai_functions = 64;
constexpr std::uint16_t ai_traps_offset = ai_functions * 4;
// Each trap is `int 0FEh; retf 4` padded to 8 bytes; the interrupt hook tells the function from
// the trap's position.
constexpr std::uint8_t ai_trap_interrupt = 0xFE;
constexpr unsigned ai_trap_bytes = 8;
// The resident part of the interface that INT 7Fh points at (only its address matters).
constexpr std::uint16_t ai_vector_offset = 0x0400;

constexpr std::uint32_t video_base = 0xA0000;
constexpr std::uint32_t video_bytes = 0x10000;
constexpr std::uint32_t memory_top = 0x110000; // the first megabyte and the area above it

// The caller's registers as the machine sets them before each call; the driver must give back
// the ones the calling convention protects.
constexpr std::uint16_t caller_ds = 0x1234;
constexpr std::uint16_t caller_es = 0x2345;
constexpr std::uint16_t caller_fs = 0x3456;
constexpr std::uint16_t caller_gs = 0x4567;
constexpr std::uint32_t caller_esi = 0xA5A5C0DE;
constexpr std::uint32_t caller_edi = 0x5A5AF00D;
constexpr std::uint32_t caller_ebp = 0x7E57BEEF;

std::string hex16(std::uint32_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(v & 0xFFFF));
    return text;
}

} // namespace

struct DriverMachine::State : FarMemory {
    uc_engine* uc = nullptr;
    DisplayDevices* display = nullptr;
    AdapterInterface* ai = nullptr;
    uc_hook code_hook = 0;
    bool counting = false;
    std::uint16_t interface_stack_use = 0;
    std::uint16_t caller_sp = 0; // SP with the far call's return address pushed
    CallResult result;

    ~State() override {
        if (uc != nullptr) {
            uc_close(uc);
        }
    }

    void check(uc_err err, const char* what) const {
        if (err != UC_ERR_OK) {
            throw std::runtime_error(std::string("x86 machine: ") + what + ": " + uc_strerror(err));
        }
    }

    std::uint32_t reg(int id) const {
        std::uint32_t v = 0;
        uc_reg_read(uc, id, &v);
        return v;
    }

    void set_reg(int id, std::uint32_t v) { uc_reg_write(uc, id, &v); }

    // Stops the run and records why; the first fault of a call is the one reported.
    void fail(const std::string& why) {
        if (result.fault.empty()) {
            result.fault =
                why + " at " + hex16(reg(UC_X86_REG_CS)) + ":" + hex16(reg(UC_X86_REG_EIP));
        }
        uc_emu_stop(uc);
    }

    std::uint8_t read8(std::uint16_t segment, std::uint16_t offset) const override {
        const std::uint32_t at = linear(segment, offset);
        if (at >= video_base && at < video_base + video_bytes) {
            return display->video_read(static_cast<std::uint16_t>(at - video_base));
        }
        std::uint8_t v = 0;
        uc_mem_read(uc, at, &v, 1);
        return v;
    }

    void write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) override {
        const std::uint32_t at = linear(segment, offset);
        if (at >= video_base && at < video_base + video_bytes) {
            display->video_write(static_cast<std::uint16_t>(at - video_base), value);
            return;
        }
        uc_mem_write(uc, at, &value, 1);
    }

    void push16(std::uint16_t value) {
        const auto sp = static_cast<std::uint16_t>(reg(UC_X86_REG_SP) - 2);
        set_reg(UC_X86_REG_SP, sp);
        write16(static_cast<std::uint16_t>(reg(UC_X86_REG_SS)), sp, value);
    }

    std::uint16_t pop16() {
        const auto sp = static_cast<std::uint16_t>(reg(UC_X86_REG_SP));
        set_reg(UC_X86_REG_SP, static_cast<std::uint16_t>(sp + 2));
        return read16(static_cast<std::uint16_t>(reg(UC_X86_REG_SS)), sp);
    }

    void set_carry(bool carry) {
        std::uint32_t flags = reg(UC_X86_REG_EFLAGS);
        flags = carry ? (flags | 1u) : (flags & ~1u);
        set_reg(UC_X86_REG_EFLAGS, flags);
    }

    // --- hooks ---

    static std::uint64_t on_video_read(uc_engine*, std::uint64_t offset, unsigned size,
                                       void* user) {
        auto* self = static_cast<State*>(user);
        // A wider access is a sequence of byte accesses, lowest address first, as the
        // adapter's 8-bit memory interface sees it.
        std::uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i) {
            const auto at = static_cast<std::uint16_t>(offset + i);
            value |= std::uint64_t{self->display->video_read(at)} << (8 * i);
            ++self->result.video_reads;
        }
        return value;
    }

    static void on_video_write(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                               void* user) {
        auto* self = static_cast<State*>(user);
        for (unsigned i = 0; i < size; ++i) {
            const auto at = static_cast<std::uint16_t>(offset + i);
            self->display->video_write(at, static_cast<std::uint8_t>(value >> (8 * i)));
            ++self->result.video_writes;
        }
    }

    static bool display_port(std::uint32_t port) {
        switch (port) {
        case 0x3C4:
        case 0x3C5:
        case 0x3CE:
        case 0x3CF:
        case 0x3DA:
            return true;
        default:
            return false;
        }
    }

    static std::uint32_t on_in(uc_engine*, std::uint32_t port, int size, void* user) {
        auto* self = static_cast<State*>(user);
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            const std::uint32_t p = port + static_cast<std::uint32_t>(i);
            if (!display_port(p)) {
                self->fail("in from port " + hex16(p));
                return 0xFFFFFFFF;
            }
            value |= std::uint32_t{self->display->port_in(static_cast<std::uint16_t>(p))}
                     << (8 * i);
        }
        return value;
    }

    static void on_out(uc_engine*, std::uint32_t port, int size, std::uint32_t value, void* user) {
        auto* self = static_cast<State*>(user);
        ++self->result.port_writes;
        // A word write reaches the index register and then the data register above it.
        for (int i = 0; i < size; ++i) {
            const std::uint32_t p = port + static_cast<std::uint32_t>(i);
            if (!display_port(p)) {
                self->fail("out to port " + hex16(p));
                return;
            }
            self->display->port_out(static_cast<std::uint16_t>(p),
                                    static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }

    static void on_code(uc_engine*, std::uint64_t, std::uint32_t, void* user) {
        ++static_cast<State*>(user)->result.instructions;
    }

    static void on_interrupt(uc_engine*, std::uint32_t intno, void* user) {
        static_cast<State*>(user)->interrupt(intno);
    }

    void interrupt(std::uint32_t intno) {
        switch (intno) {
        case 0x10: {
            BiosRegs r{static_cast<std::uint16_t>(reg(UC_X86_REG_AX)),
                       static_cast<std::uint16_t>(reg(UC_X86_REG_BX)),
                       static_cast<std::uint16_t>(reg(UC_X86_REG_CX)),
                       static_cast<std::uint16_t>(reg(UC_X86_REG_DX)), false};
            const std::uint16_t service = r.ax;
            if (!display->video_bios(r)) {
                fail("INT 10h AX=" + hex16(service));
                return;
            }
            set_reg(UC_X86_REG_AX, r.ax);
            set_reg(UC_X86_REG_BX, r.bx);
            set_reg(UC_X86_REG_CX, r.cx);
            set_reg(UC_X86_REG_DX, r.dx);
            set_carry(r.carry);
            return;
        }
        case 0x21: {
            const auto ax = static_cast<std::uint16_t>(reg(UC_X86_REG_AX));
            if ((ax >> 8) != 0x35) {
                fail("INT 21h AX=" + hex16(ax));
                return;
            }
            // Get interrupt vector: ES:BX from the vector table at 0000:0000.
            const std::uint16_t vector = ax & 0xFF;
            set_reg(UC_X86_REG_BX, read16(0, static_cast<std::uint16_t>(vector * 4)));
            set_reg(UC_X86_REG_ES, read16(0, static_cast<std::uint16_t>(vector * 4 + 2)));
            return;
        }
        case 0x7F: {
            const auto ax = static_cast<std::uint16_t>(reg(UC_X86_REG_AX));
            if (ai == nullptr || ax != 0x0105) {
                set_carry(true);
                return;
            }
            set_reg(UC_X86_REG_CX, ai_segment);
            set_reg(UC_X86_REG_DX, ai_table_offset);
            set_carry(false);
            return;
        }
        case ai_trap_interrupt: {
            // The trap's `int` has just run; IP is past it, inside trap n.
            const std::uint32_t ip = reg(UC_X86_REG_IP);
            if (ai == nullptr || reg(UC_X86_REG_CS) != ai_segment || ip < ai_traps_offset) {
                fail("INT FEh outside the Adapter Interface traps");
                return;
            }
            const unsigned function = (ip - ai_traps_offset) / ai_trap_bytes;
            // The far return address is on top, the parameter block's offset and segment
            // above it.
            const auto ss = static_cast<std::uint16_t>(reg(UC_X86_REG_SS));
            const auto sp = static_cast<std::uint16_t>(reg(UC_X86_REG_SP));
            const std::uint16_t block_offset = read16(ss, static_cast<std::uint16_t>(sp + 4));
            const std::uint16_t block_segment = read16(ss, static_cast<std::uint16_t>(sp + 6));
            ++result.interface_calls;
            result.interface_ss = ss;
            result.interface_sp = sp;
            // The interface runs on its caller's stack, which the driver was given by its own
            // caller; anything else may be too small for it.
            if (ss != caller_stack_segment || sp >= caller_sp ||
                caller_sp - sp > DriverMachine::caller_stack_slack) {
                fail("Adapter Interface function " + std::to_string(function) + " called on " +
                     hex16(ss) + ":" + hex16(sp) + ", not on the caller's stack " +
                     hex16(caller_stack_segment) + ":" + hex16(caller_sp));
                return;
            }
            for (std::uint16_t i = 1; i <= interface_stack_use; ++i) {
                write8(ss, static_cast<std::uint16_t>(sp - i), 0xCC);
            }
            ai->call(function, *this, block_segment, block_offset);
            return;
        }
        default:
            fail("INT " + hex16(intno).substr(2) + "h");
            return;
        }
    }
};

DriverMachine::DriverMachine(std::span<const std::uint8_t> image_file, DisplayDevices& display,
                             AdapterInterface* adapter_interface)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.display = &display;
    s.ai = adapter_interface;

    // The loader reads only what DOS function 4B03h reads: the header size, the file size from
    // the page fields and the relocation table.
    if (image_file.size() < sizeof(mz::Header) || image_file[0] != 'M' || image_file[1] != 'Z') {
        throw std::runtime_error("x86 machine: not an MZ image");
    }
    mz::Header h;
    std::memcpy(&h, image_file.data(), sizeof h);
    std::uint32_t file_bytes = h.pages * 512u;
    if (h.last_page_bytes != 0) {
        file_bytes -= 512u - h.last_page_bytes;
    }
    const std::uint32_t header_bytes = h.header_paragraphs * 16u;
    if (file_bytes > image_file.size() || header_bytes > file_bytes ||
        h.relocation_table + h.relocation_count * 4u > header_bytes) {
        throw std::runtime_error("x86 machine: image header does not match the file");
    }
    const std::uint32_t image_bytes = file_bytes - header_bytes;
    if (linear(load_segment, 0) + image_bytes > linear(request_segment, 0)) {
        throw std::runtime_error("x86 machine: image too large");
    }

    s.check(uc_open(UC_ARCH_X86, UC_MODE_16, &s.uc), "open");
    s.check(uc_mem_map(s.uc, 0, video_base, UC_PROT_ALL), "map low memory");
    s.check(uc_mmio_map(s.uc, video_base, video_bytes, &State::on_video_read, &s,
                        &State::on_video_write, &s),
            "map the video window");
    s.check(uc_mem_map(s.uc, video_base + video_bytes, memory_top - video_base - video_bytes,
                       UC_PROT_ALL),
            "map high memory");

    s.check(
        uc_mem_write(s.uc, linear(load_segment, 0), image_file.data() + header_bytes, image_bytes),
        "load the image");
    for (std::uint16_t i = 0; i < h.relocation_count; ++i) {
        const std::uint32_t entry = h.relocation_table + i * 4u;
        const auto offset =
            static_cast<std::uint16_t>(image_file[entry] | image_file[entry + 1] << 8);
        const auto segment =
            static_cast<std::uint16_t>(image_file[entry + 2] | image_file[entry + 3] << 8);
        const auto seg = static_cast<std::uint16_t>(load_segment + segment);
        s.write16(seg, offset, static_cast<std::uint16_t>(s.read16(seg, offset) + load_segment));
    }

    // The Adapter Interface's vector and table, present only when the machine has one.
    if (s.ai != nullptr) {
        s.write16(0, 0x7F * 4, ai_vector_offset);
        s.write16(0, 0x7F * 4 + 2, ai_segment);
        for (unsigned n = 0; n < ai_functions; ++n) {
            const auto trap = static_cast<std::uint16_t>(ai_traps_offset + n * ai_trap_bytes);
            s.write16(ai_segment, static_cast<std::uint16_t>(ai_table_offset + n * 4), trap);
            s.write16(ai_segment, static_cast<std::uint16_t>(ai_table_offset + n * 4 + 2),
                      ai_segment);
            const std::uint8_t code[ai_trap_bytes] = {
                0xCD, ai_trap_interrupt, 0xCA, 0x04, 0x00, 0xF4, 0xF4, 0xF4};
            write(ai_segment, trap, code);
        }
    }
    // A `hlt` where the driver returns, should the run not stop there by itself.
    s.write8(return_segment, return_offset, 0xF4);

    uc_hook h_in, h_out, h_intr;
    s.check(uc_hook_add(s.uc, &h_in, UC_HOOK_INSN, reinterpret_cast<void*>(&State::on_in), &s, 1, 0,
                        UC_X86_INS_IN),
            "hook in");
    s.check(uc_hook_add(s.uc, &h_out, UC_HOOK_INSN, reinterpret_cast<void*>(&State::on_out), &s, 1,
                        0, UC_X86_INS_OUT),
            "hook out");
    s.check(uc_hook_add(s.uc, &h_intr, UC_HOOK_INTR, reinterpret_cast<void*>(&State::on_interrupt),
                        &s, 1, 0),
            "hook interrupts");
}

DriverMachine::~DriverMachine() = default;

void DriverMachine::count_instructions(bool on) {
    State& s = *state_;
    if (on == s.counting) {
        return;
    }
    if (on) {
        s.check(uc_hook_add(s.uc, &s.code_hook, UC_HOOK_CODE,
                            reinterpret_cast<void*>(&State::on_code), &s, 1, 0),
                "hook code");
    } else {
        uc_hook_del(s.uc, s.code_hook);
    }
    // Blocks translated before the change would keep running with or without the counter.
    s.check(uc_ctl_flush_tlb(s.uc), "flush translated code");
    s.counting = on;
}

void DriverMachine::use_interface_stack(std::uint16_t bytes) {
    state_->interface_stack_use = bytes;
}

CallResult DriverMachine::call(const RequestBlock& request) {
    write(request_segment, request_offset, request);
    return call(request_segment, request_offset);
}

CallResult DriverMachine::call(std::uint16_t segment, std::uint16_t offset) {
    State& s = *state_;
    s.result = CallResult{};

    // The caller's registers, the far pointer argument and the far return address.
    s.set_reg(UC_X86_REG_SS, caller_stack_segment);
    s.set_reg(UC_X86_REG_ESP, caller_stack_pointer);
    s.set_reg(UC_X86_REG_DS, caller_ds);
    s.set_reg(UC_X86_REG_ES, caller_es);
    s.set_reg(UC_X86_REG_FS, caller_fs);
    s.set_reg(UC_X86_REG_GS, caller_gs);
    s.set_reg(UC_X86_REG_ESI, caller_esi);
    s.set_reg(UC_X86_REG_EDI, caller_edi);
    s.set_reg(UC_X86_REG_EBP, caller_ebp);
    s.set_reg(UC_X86_REG_EFLAGS, 0x0002 | 0x0400); // direction flag set: the driver clears it
    s.push16(segment);
    s.push16(offset);
    const auto sp_after_call = static_cast<std::uint16_t>(s.reg(UC_X86_REG_SP));
    s.push16(return_segment);
    s.push16(return_offset);
    s.caller_sp = static_cast<std::uint16_t>(s.reg(UC_X86_REG_SP));
    s.set_reg(UC_X86_REG_CS, load_segment);
    s.set_reg(UC_X86_REG_EIP, 0);

    // The timeout only keeps a runaway driver from hanging a test; calls take milliseconds.
    const uc_err err = uc_emu_start(s.uc, linear(load_segment, 0),
                                    linear(return_segment, return_offset), 30'000'000, 0);
    if (err != UC_ERR_OK && s.result.fault.empty()) {
        s.fail(std::string("emulation stopped: ") + uc_strerror(err));
    }
    const std::uint32_t cs = s.reg(UC_X86_REG_CS);
    const std::uint32_t ip = s.reg(UC_X86_REG_IP);
    if (s.result.fault.empty() && (cs != return_segment || ip != return_offset)) {
        s.fail("the driver did not return");
    }
    s.result.ax = static_cast<std::uint16_t>(s.reg(UC_X86_REG_AX));

    struct Kept {
        const char* name;
        int id;
        std::uint32_t expected;
    };
    const Kept kept[] = {
        {"BP", UC_X86_REG_BP, caller_ebp & 0xFFFF}, {"SI", UC_X86_REG_SI, caller_esi & 0xFFFF},
        {"DI", UC_X86_REG_DI, caller_edi & 0xFFFF}, {"DS", UC_X86_REG_DS, caller_ds},
        {"ES", UC_X86_REG_ES, caller_es},           {"FS", UC_X86_REG_FS, caller_fs},
        {"GS", UC_X86_REG_GS, caller_gs},           {"SS", UC_X86_REG_SS, caller_stack_segment},
        {"SP", UC_X86_REG_SP, sp_after_call},
    };
    for (const Kept& k : kept) {
        if (!s.result.fault.empty()) {
            break;
        }
        const std::uint32_t now = s.reg(k.id) & 0xFFFF;
        if (now != k.expected) {
            s.result.fault = std::string(k.name) + " not restored: " + hex16(now) + " instead of " +
                             hex16(k.expected);
        }
    }
    return s.result;
}

RequestBlock DriverMachine::request() const {
    RequestBlock r{};
    const auto bytes = read(request_segment, request_offset, r.size());
    std::copy(bytes.begin(), bytes.end(), r.begin());
    return r;
}

// A range that stays inside its segment and outside the video window is one block of RAM;
// anything else goes byte by byte, wrapping the offset and reaching the display.
static bool plain_ram(std::uint16_t segment, std::uint16_t offset, std::size_t count) {
    const std::uint32_t start = linear(segment, offset);
    return offset + count <= 0x10000 &&
           (start + count <= video_base || start >= video_base + video_bytes);
}

void DriverMachine::write(std::uint16_t segment, std::uint16_t offset,
                          std::span<const std::uint8_t> bytes) {
    if (plain_ram(segment, offset, bytes.size())) {
        state_->check(uc_mem_write(state_->uc, linear(segment, offset), bytes.data(), bytes.size()),
                      "write memory");
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        state_->write8(segment, static_cast<std::uint16_t>(offset + i), bytes[i]);
    }
}

std::vector<std::uint8_t> DriverMachine::read(std::uint16_t segment, std::uint16_t offset,
                                              std::size_t count) const {
    std::vector<std::uint8_t> bytes(count);
    if (plain_ram(segment, offset, count)) {
        state_->check(uc_mem_read(state_->uc, linear(segment, offset), bytes.data(), count),
                      "read memory");
        return bytes;
    }
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = state_->read8(segment, static_cast<std::uint16_t>(offset + i));
    }
    return bytes;
}

FarMemory& DriverMachine::memory() {
    return *state_;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace x86
