/* zun_dyn_mem: the per-instance function-memory arenas. A main block used as a
 * stack of function marks, overflow blocks when it is full, and a resize that
 * doubles the main block after an overflow so the next evaluation fits. */
#ifndef ZUN_DYN_MEM_H
#define ZUN_DYN_MEM_H

#include "zun_types.h"

zun_dynamic_function_memory_t* zun_dynamic_function_pool_create(size_t pool_size);
void zun_dynamic_function_pool_destroy(zun_dynamic_function_memory_t* mem);
/* mem null: the current instance's dyn_fcn_mem. */
void* zun_dynamic_function_pool_direct_alloc(zun_dynamic_function_memory_t* mem, size_t size,
                                             int reset_memory);
void zun_dynamic_function_init(zun_local_dynamic_function_memory_t* local_block);
void* zun_dynamic_function_pool_alloc(zun_local_dynamic_function_memory_t* local_block,
                                      size_t size, int reset_memory);
void zun_dynamic_function_free(zun_local_dynamic_function_memory_t* local_block);
void zun_dynamic_function_resize(zun_dynamic_function_memory_t* mem);
zun_dynamic_function_memory_t* zun_dynamic_function_memory(void);

#endif
