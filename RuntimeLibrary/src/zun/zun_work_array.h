/* zun_work_array: grow-only scratch arrays that the runtime reuses between calls. */
#ifndef ZUN_WORK_ARRAY_H
#define ZUN_WORK_ARRAY_H

#include "zun_types.h"

zun_real_work_array_t* zun_create_real_work_array(size_t n);
zun_int_work_array_t* zun_create_int_work_array(size_t n);
/* Storage of at least n elements; a larger n replaces it by a new zeroed array. */
zun_real_t* zun_get_real_work_array(zun_real_work_array_t* w, size_t n);
int* zun_get_int_work_array(zun_int_work_array_t* w, size_t n);
void zun_delete_real_work_array(zun_real_work_array_t* w);
void zun_delete_int_work_array(zun_int_work_array_t* w);

#endif
