/* zun_array_none: the real array record of generated model functions, its copies
 * and its conversions between row-major (C) and column-major (Fortran) order, and
 * the string helpers (bounded copy into the heap or the function memory, swap). */
#ifndef ZUN_ARRAY_NONE_H
#define ZUN_ARRAY_NONE_H

#include "zun_types.h"

/* An array of reals: extents in size[0 .. num_dims-1], elements in row-major order
 * (last index fastest). */
typedef struct zun_array_t {
    int* size;
    int num_dims;
    int num_elems;
    int num_elems_alloced;
    zun_real_t* var;
} zun_array_t;

/* Longest string the runtime stores; longer ones are cut to this many characters. */
enum { ZUN_MAX_STRING_LENGTH = 16383 };

/* dest[offset .. offset + num_elems - 1] = value. */
void zun_set(zun_real_t* dest, zun_real_t value, const zun_array_t* array, int offset);
/* array->var[i] = src[offset + i] for the num_elems elements. */
void zun_copy_to_arr(zun_array_t* array, const zun_real_t* src, int offset);
/* dest[offset + i] = array->var[i] for the num_elems elements. */
void zun_copy_to_ptr(zun_real_t* dest, const zun_array_t* array, int offset);

/* Order conversion with the shape of array: to_fortran reads row-major src and
 * writes column-major dest, from_fortran the reverse. The _int forms truncate
 * reals toward zero (to; NaN gives 0, values beyond the int range saturate) or
 * widen ints to reals (from). */
void zun_matrix_to_fortran_real(const zun_array_t* array, const zun_real_t* src, zun_real_t* dest);
void zun_matrix_from_fortran_real(const zun_array_t* array, const zun_real_t* src,
                                  zun_real_t* dest);
void zun_matrix_to_fortran_int(const zun_array_t* array, const zun_real_t* src, int* dest);
void zun_matrix_from_fortran_int(const zun_array_t* array, const int* src, zun_real_t* dest);

/* Element-wise conversion in storage order (num_elems elements), with the same
 * real-to-int rule as above. */
void zun_copy_matrix_to_int(const zun_array_t* array, const zun_real_t* src, int* dest);
void zun_copy_matrix_from_int(const zun_array_t* array, const int* src, zun_real_t* dest);

void zun_swap_real(zun_real_t* a, zun_real_t* b);

/* *dest = a copy of src (null reads as ""), cut to ZUN_MAX_STRING_LENGTH characters.
 * With local_block the copy comes from the function memory through that mark (not
 * zeroed, released with the mark); without, it is zeroed heap memory owned by the
 * caller and released with free(). The old *dest is not released. */
void zun_set_str(zun_string_t* dest, const char* src,
                 zun_local_dynamic_function_memory_t* local_block);

/* Exchanges two strings: *dest (heap owned) receives a heap copy of *src, and *src
 * receives a copy of the old *dest in the current instance's function memory
 * (a fresh mark that is not released). The old *dest is freed. */
void zun_swap_string(zun_string_t* dest, zun_string_t* src);

#endif
