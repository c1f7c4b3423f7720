/*
 * Carves plan records and texts out of the shared memory pool. Lengths allow one byte more than
 * the text, and that byte is never written: the pool's zero fill ends the string.
 */
#include "install/plan/plan.h"

#include "install/dos.h" // dos_free

#include <cstring>
#include <type_traits>

// A record is zero-filled memory of the pool and is copied as bytes.
static_assert(std::is_trivially_copyable_v<FileDef>);
static_assert(std::is_trivially_copyable_v<Project>);

FileDef* plan_new_file(const char* name, FileKind kind, const char* caller) {
    size_t facts = kind == KIND_MEMBER ? sizeof(MemberFacts) : 0;
    size_t length = std::strlen(name);
    MemoryPool& pool = ui().pool;
    auto* entry = static_cast<FileDef*>(pool_at(
        pool, s_pool_alloc(pool, sizeof(FileDef) + facts + length + 1, alignof(FileDef), caller)));
    // The kind has to be stored before file_name() is called, which reads it to decide whether to
    // skip the MemberFacts.
    set_file_kind(*entry, kind);
    std::memcpy(file_name(*entry), name, length);
    return entry;
}

char* plan_strdup(const char* text, const char* caller) {
    size_t length = std::strlen(text);
    MemoryPool& pool = ui().pool;
    auto* copy = static_cast<char*>(pool_at(pool, s_pool_alloc(pool, length + 1, 1, caller)));
    std::memcpy(copy, text, length);
    return copy;
}

char* plan_keep(char* text, const char* caller) {
    if (!text)
        return nullptr;
    char* kept = plan_strdup(text, caller);
    dos_free(text);
    return kept;
}
