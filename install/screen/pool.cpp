#include "install/screen/pool.h"

#include "install/dos.h"           // the DOS heap
#include "install/screen/errors.h" // s_calloc's report

#include <cstdint>
#include <cstdlib> // abort

namespace {

size_t round_up(size_t value, size_t align) {
    return (value + align - 1) / align * align;
}

// A new block for at least `bytes`: the usual size when DOS has it. When it
// has not, a small one, so that what memory is left still serves the
// allocations of other parts.
bool grow(MemoryPool& pool, size_t bytes) {
    if (pool.count == MemoryPool::max_blocks || bytes > 0xFFF0)
        return false;
    size_t size = bytes > MemoryPool::block_bytes ? round_up(bytes, 16) : MemoryPool::block_bytes;
    void* block = dos_calloc(size, 1);
    if (!block) {
        size = round_up(bytes > MemoryPool::small_block ? bytes : MemoryPool::small_block, 16);
        block = dos_calloc(size, 1);
    }
    if (!block) {
        size = round_up(bytes, 16);
        block = dos_calloc(size, 1);
    }
    if (!block)
        return false;
    pool.blocks[pool.count] = static_cast<uint8_t*>(block);
    pool.block_size[pool.count] = static_cast<uint16_t>(size);
    ++pool.count;
    pool.used = 0;
    return true;
}

} // namespace

PoolRef pool_alloc(MemoryPool& pool, size_t bytes, size_t align) {
    if (bytes == 0)
        bytes = 1;
    size_t start = round_up(pool.used, align);
    if (pool.count == 0 || start + bytes > pool.block_size[pool.count - 1]) {
        if (!grow(pool, bytes))
            return 0;
        start = 0;
    }
    pool.used = static_cast<uint16_t>(start + bytes);
    return static_cast<PoolRef>(pool.count) << 16 | static_cast<PoolRef>(start);
}

PoolRef s_pool_alloc(MemoryPool& pool, size_t bytes, size_t align, const char* caller) {
    if (PoolRef ref = pool_alloc(pool, bytes, align))
        return ref;
    out_of_memory(caller);
}

void* pool_at(const MemoryPool& pool, PoolRef ref) {
    if (ref == 0)
        return nullptr;
    unsigned block = (ref >> 16) - 1;
    if (block >= pool.count)
        std::abort(); // a place the pool never handed out
    return pool.blocks[block] + (ref & 0xFFFF);
}

PoolRef pool_ref_of(const MemoryPool& pool, const void* address) {
    if (!address)
        return 0;
    auto at = reinterpret_cast<uintptr_t>(address);
    // The newest blocks are the likeliest.
    for (unsigned i = pool.count; i-- > 0;) {
        auto start = reinterpret_cast<uintptr_t>(pool.blocks[i]);
        if (at >= start && at < start + pool.block_size[i])
            return static_cast<PoolRef>(i + 1) << 16 | static_cast<PoolRef>(at - start);
    }
    std::abort(); // a record or text that is not the plan's
}

uint32_t pool_dos_bytes(const MemoryPool& pool) {
    uint32_t total = 0;
    for (unsigned i = 0; i < pool.count; ++i)
        total += static_cast<uint32_t>(round_up(pool.block_size[i], 16)) + 16;
    return total;
}
