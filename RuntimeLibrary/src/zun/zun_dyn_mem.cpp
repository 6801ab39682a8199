/* zun_dyn_mem: the function-memory arenas. The main block is a stack of function
 * marks; an allocation that does not fit gets its own zeroed overflow block, and
 * the main block doubles once an evaluation has overflowed it. */
#include "zun_dyn_mem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zun_global.h"

namespace {

/* Sizes are rounded up to a multiple of 8 bytes so that a real array that follows
 * a string in the same main block stays aligned. Two 8-byte allocations are still
 * exactly 8 bytes apart. */
constexpr size_t arena_granule = 8;

size_t rounded_size(size_t size) {
    if (size > SIZE_MAX - (arena_granule - 1)) return size;
    return (size + arena_granule - 1) & ~(arena_granule - 1);
}

char* main_block_end(const zun_dynamic_function_memory_t* mem) {
    return mem->start_pos + mem->block_size;
}

/* Frees overflow blocks first .. nbr_trailing_memory - 1. */
void free_trailing_from(zun_dynamic_function_memory_t* mem, size_t first) {
    for (size_t i = first; i < mem->nbr_trailing_memory; ++i) {
        std::free(mem->trailing_memory[i]);
        mem->trailing_memory[i] = nullptr;
    }
    if (first < mem->nbr_trailing_memory) mem->nbr_trailing_memory = first;
    if (mem->cur_trailing_memory > mem->nbr_trailing_memory)
        mem->cur_trailing_memory = mem->nbr_trailing_memory;
}

void* overflow_alloc(zun_dynamic_function_memory_t* mem, size_t size) {
    /* Every later allocation of this evaluation overflows as well, until the mark
     * that owns this one is released. */
    mem->cur_pos = main_block_end(mem);
    char** grown = static_cast<char**>(
        std::realloc(mem->trailing_memory, (mem->nbr_trailing_memory + 1) * sizeof(char*)));
    if (grown == nullptr) return nullptr;
    mem->trailing_memory = grown;
    char* block = static_cast<char*>(std::calloc(size > 0 ? size : 1, 1));
    if (block == nullptr) return nullptr;
    /* Blocks past cur_trailing_memory belong to released marks; they stay counted
     * (and are freed by the next mark or resize), so the new block goes after them. */
    mem->trailing_memory[mem->nbr_trailing_memory] = block;
    mem->nbr_trailing_memory += 1;
    mem->cur_trailing_memory = mem->nbr_trailing_memory;
    return block;
}

}  // namespace

zun_dynamic_function_memory_t* zun_dynamic_function_pool_create(size_t pool_size) {
    auto* mem = static_cast<zun_dynamic_function_memory_t*>(
        std::calloc(1, sizeof(zun_dynamic_function_memory_t)));
    if (mem == nullptr) return nullptr;
    mem->memory_block = std::calloc(pool_size > 0 ? pool_size : 1, 1);
    if (mem->memory_block == nullptr) {
        std::free(mem);
        return nullptr;
    }
    mem->block_size = pool_size;
    mem->start_pos = static_cast<char*>(mem->memory_block);
    mem->cur_pos = mem->start_pos;
    return mem;
}

void zun_dynamic_function_pool_destroy(zun_dynamic_function_memory_t* mem) {
    if (mem == nullptr) return;
    free_trailing_from(mem, 0);
    std::free(mem->trailing_memory);
    std::free(mem->memory_block);
    std::free(mem);
}

void* zun_dynamic_function_pool_direct_alloc(zun_dynamic_function_memory_t* mem, size_t size,
                                             int reset_memory) {
    if (mem == nullptr) mem = zun_dynamic_function_memory();
    if (mem == nullptr) return nullptr;
    const size_t needed = rounded_size(size);
    const size_t left = static_cast<size_t>(main_block_end(mem) - mem->cur_pos);
    if (needed > left) return overflow_alloc(mem, size);
    char* result = mem->cur_pos;
    if (reset_memory) std::memset(result, 0, needed);
    mem->cur_pos += needed;
    return result;
}

void zun_dynamic_function_init(zun_local_dynamic_function_memory_t* local_block) {
    if (local_block->mem == nullptr) local_block->mem = zun_dynamic_function_memory();
    zun_dynamic_function_memory_t* mem = local_block->mem;
    if (mem == nullptr) return;
    if (mem->nbr_trailing_memory > 0) {
        if (mem->cur_pos == mem->start_pos && mem->cur_trailing_memory == 0) {
            /* Nothing lives in the main block nor in an overflow block: an
             * overflowed evaluation is over, so grow the main block for the next
             * one. (An empty main block alone is not enough: in an arena of size 0
             * every allocation, the outer marks' too, lives in an overflow block.) */
            zun_dynamic_function_resize(mem);
        } else {
            free_trailing_from(mem, mem->cur_trailing_memory);
        }
    }
    local_block->start_pos = mem->cur_pos;
    local_block->cur_trailing_memory = mem->nbr_trailing_memory;
}

void* zun_dynamic_function_pool_alloc(zun_local_dynamic_function_memory_t* local_block, size_t size,
                                      int reset_memory) {
    if (local_block->mem == nullptr) zun_dynamic_function_init(local_block);
    if (local_block->mem == nullptr) return nullptr;
    return zun_dynamic_function_pool_direct_alloc(local_block->mem, size, reset_memory);
}

void zun_dynamic_function_free(zun_local_dynamic_function_memory_t* local_block) {
    zun_dynamic_function_memory_t* mem = local_block->mem;
    if (mem == nullptr) return;
    /* A mark taken before a nested mark replaced the main block (resize) points
     * into the old block; such a mark was taken at the old block's start, so it
     * restarts at the new block's start. */
    const auto pos = reinterpret_cast<uintptr_t>(local_block->start_pos);
    const auto first = reinterpret_cast<uintptr_t>(mem->start_pos);
    const bool in_main_block = pos >= first && pos - first <= mem->block_size;
    mem->cur_pos = in_main_block ? local_block->start_pos : mem->start_pos;
    mem->cur_trailing_memory = local_block->cur_trailing_memory < mem->nbr_trailing_memory
                                   ? local_block->cur_trailing_memory
                                   : mem->nbr_trailing_memory;
}

void zun_dynamic_function_resize(zun_dynamic_function_memory_t* mem) {
    if (mem == nullptr) return;
    free_trailing_from(mem, 0);
    mem->nbr_trailing_memory = 0;
    mem->cur_trailing_memory = 0;
    if (mem->trailing_memory == nullptr) return;
    std::free(mem->trailing_memory);
    mem->trailing_memory = nullptr;
    /* Grow the main block; if the larger block cannot be had, keep the old one. */
    const size_t new_size = mem->block_size > 0 ? 2 * mem->block_size : arena_granule;
    void* block = std::calloc(new_size, 1);
    if (block != nullptr) {
        std::free(mem->memory_block);
        mem->memory_block = block;
        mem->block_size = new_size;
    }
    mem->start_pos = static_cast<char*>(mem->memory_block);
    mem->cur_pos = mem->start_pos;
}

zun_dynamic_function_memory_t* zun_dynamic_function_memory(void) {
    zun_t* zun = zun_get_current();
    return zun != nullptr ? zun->dyn_fcn_mem : nullptr;
}
