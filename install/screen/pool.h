// The run's memory pool: records and texts that live until the program ends,
// carved out of large DOS blocks. A record of a few dozen bytes then costs its
// bytes, not a DOS block of its own with its arena header and its rounding to
// a paragraph.
//
// A place in the pool is a 32-bit number, (block + 1) << 16 | offset, with 0
// for none: records that link to each other through these numbers have the
// same layout and size in every build of the installer.
#pragma once

#include <cstddef>
#include <cstdint>

using PoolRef = uint32_t;

struct MemoryPool {
    static constexpr unsigned max_blocks = 160;
    // The size a block is asked for; when DOS has less, the pool asks for a
    // small block, and at last for the record's own size.
    static constexpr uint32_t block_bytes = 8192;
    static constexpr uint32_t small_block = 512;
    uint8_t* blocks[max_blocks] = {};
    uint16_t block_size[max_blocks] = {};
    uint16_t count = 0;
    uint16_t used = 0; // bytes taken of the last block
};

// `bytes` zero-filled at a multiple of `align` (1, 2 or 4); none when DOS has
// no room for them.
PoolRef pool_alloc(MemoryPool& pool, size_t bytes, size_t align);
// The same, or the program stops with the allocator's out-of-memory report
// naming `caller`, as s_calloc does.
PoolRef s_pool_alloc(MemoryPool& pool, size_t bytes, size_t align, const char* caller);
// The address of a place in the pool; none for 0.
void* pool_at(const MemoryPool& pool, PoolRef ref);
// The place of an address inside the pool, 0 for none; an address outside
// it is a fault of the program and stops it.
PoolRef pool_ref_of(const MemoryPool& pool, const void* address);
// Bytes the pool holds in DOS memory, its blocks' arena headers included.
uint32_t pool_dos_bytes(const MemoryPool& pool);
