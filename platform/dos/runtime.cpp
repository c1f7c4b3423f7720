// What compiled C++ needs beneath it: operator new and delete on a pool inside the image, the
// hooks for static destructors (a DOS program never runs them: it ends through DOS), and the
// standard library's error paths, which end the program with a message as exceptions cannot
// be thrown.
#include "platform/dos/program.h"
#include "platform/dos/realmode.h"

#include <cstddef>
#include <cstdint>
#include <new>

extern "C" std::size_t strlen(const char*);

namespace {

// The pool: blocks laid end to end, each with a header giving its size (header included, a
// multiple of 8) and whether it is in use. Free neighbours are joined while searching.
constexpr std::size_t pool_bytes = 48 * 1024;
alignas(8) unsigned char pool[pool_bytes];
bool pool_ready = false;

struct BlockHeader {
    uint32_t size;
    uint32_t used;
};
static_assert(sizeof(BlockHeader) == 8);

BlockHeader* at(std::size_t offset) {
    return reinterpret_cast<BlockHeader*>(pool + offset);
}

[[noreturn]] void fail(const char* what) {
    static const char prefix[] = "\r\nInternal error: ";
    dos::int21(0x4000, 2, sizeof prefix - 1, 0, prefix);
    dos::int21(0x4000, 2, static_cast<uint16_t>(strlen(what)), 0, what);
    dos::int21(0x4000, 2, 2, 0, "\r\n");
    dos::terminate(255);
}

void* pool_allocate(std::size_t bytes) {
    if (!pool_ready) {
        *at(0) = BlockHeader{pool_bytes, 0};
        pool_ready = true;
    }
    if (bytes > pool_bytes)
        fail("out of memory for the run-time library");
    uint32_t need = static_cast<uint32_t>((bytes + sizeof(BlockHeader) + 7) & ~std::size_t{7});
    for (std::size_t offset = 0; offset < pool_bytes; offset += at(offset)->size) {
        BlockHeader* block = at(offset);
        if (block->used)
            continue;
        while (offset + block->size < pool_bytes && !at(offset + block->size)->used)
            block->size += at(offset + block->size)->size;
        if (block->size < need)
            continue;
        if (block->size - need >= 16) {
            *at(offset + need) = BlockHeader{block->size - need, 0};
            block->size = need;
        }
        block->used = 1;
        return block + 1;
    }
    fail("out of memory for the run-time library");
}

void pool_release(void* p) {
    if (p)
        (static_cast<BlockHeader*>(p) - 1)->used = 0;
}

} // namespace

void* operator new(std::size_t bytes) {
    return pool_allocate(bytes);
}
void* operator new[](std::size_t bytes) {
    return pool_allocate(bytes);
}
void operator delete(void* p) noexcept {
    pool_release(p);
}
void operator delete[](void* p) noexcept {
    pool_release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    pool_release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    pool_release(p);
}

extern "C" {
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) {
    return 0;
}
void __cxa_pure_virtual() {
    fail("pure virtual call");
}
void abort() {
    fail("abort");
}
}

namespace std {
void __throw_bad_alloc() {
    fail("out of memory");
}
void __throw_bad_array_new_length() {
    fail("bad array length");
}
void __throw_length_error(const char* what) {
    fail(what);
}
void __throw_logic_error(const char* what) {
    fail(what);
}
void __throw_out_of_range(const char* what) {
    fail(what);
}
void __throw_out_of_range_fmt(const char* what, ...) {
    fail(what);
}
void __throw_invalid_argument(const char* what) {
    fail(what);
}
void __throw_bad_function_call() {
    fail("bad function call");
}
} // namespace std
