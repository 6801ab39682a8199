/* zun_array_none: copies and order conversions of real arrays, and the bounded
 * string copy and swap used by generated functions and variable access. */
#include "zun_array_none.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "zun_dyn_mem.h"

namespace {

/* Maps destination index i to the source index of the same element. Reading the
 * extents first to last decomposes a column-major i into a row-major index;
 * reading them last to first does the reverse. */
template <bool first_to_last>
int convert_index(const zun_array_t* array, int i) {
    int a = i;
    int j = 0;
    for (int k = 0; k < array->num_dims; ++k) {
        const int d = first_to_last ? k : array->num_dims - 1 - k;
        const int extent = array->size[d];
        j = a % extent + j * extent;
        a /= extent;
    }
    return j;
}

/* Element conversion. A real becomes an int by truncation toward zero; NaN reads
 * as 0 and values no int can hold saturate, as everywhere else in the runtime,
 * instead of being undefined. */
template <class Dest, class Src>
Dest convert_element(Src v) {
    if constexpr (std::is_same_v<Dest, int> && std::is_same_v<Src, zun_real_t>) {
        if (std::isnan(v)) return 0;
        if (v >= 2147483647.0) return 2147483647;
        if (v <= -2147483648.0) return -2147483647 - 1;
    }
    return static_cast<Dest>(v);
}

template <bool first_to_last, class Src, class Dest>
void convert_order(const zun_array_t* array, const Src* src, Dest* dest) {
    if (array->num_dims == 0) {
        dest[0] = convert_element<Dest>(src[0]);
        return;
    }
    for (int i = 0; i < array->num_elems; ++i)
        dest[i] = convert_element<Dest>(src[convert_index<first_to_last>(array, i)]);
}

template <class Src, class Dest>
void convert_elements(const zun_array_t* array, const Src* src, Dest* dest) {
    for (int i = 0; i < array->num_elems; ++i) dest[i] = convert_element<Dest>(src[i]);
}

constexpr bool to_fortran = true;    /* destination index is column-major */
constexpr bool from_fortran = false; /* destination index is row-major */

}  // namespace

void zun_set(zun_real_t* dest, zun_real_t value, const zun_array_t* array, int offset) {
    for (int i = 0; i < array->num_elems; ++i) dest[offset + i] = value;
}

void zun_copy_to_arr(zun_array_t* array, const zun_real_t* src, int offset) {
    if (array->num_elems > 0)
        std::memcpy(array->var, src + offset, sizeof(zun_real_t) * array->num_elems);
}

void zun_copy_to_ptr(zun_real_t* dest, const zun_array_t* array, int offset) {
    if (array->num_elems > 0)
        std::memcpy(dest + offset, array->var, sizeof(zun_real_t) * array->num_elems);
}

void zun_matrix_to_fortran_real(const zun_array_t* array, const zun_real_t* src, zun_real_t* dest) {
    convert_order<to_fortran>(array, src, dest);
}

void zun_matrix_from_fortran_real(const zun_array_t* array, const zun_real_t* src,
                                  zun_real_t* dest) {
    convert_order<from_fortran>(array, src, dest);
}

void zun_matrix_to_fortran_int(const zun_array_t* array, const zun_real_t* src, int* dest) {
    convert_order<to_fortran>(array, src, dest);
}

void zun_matrix_from_fortran_int(const zun_array_t* array, const int* src, zun_real_t* dest) {
    convert_order<from_fortran>(array, src, dest);
}

void zun_copy_matrix_to_int(const zun_array_t* array, const zun_real_t* src, int* dest) {
    convert_elements(array, src, dest);
}

void zun_copy_matrix_from_int(const zun_array_t* array, const int* src, zun_real_t* dest) {
    convert_elements(array, src, dest);
}

void zun_swap_real(zun_real_t* a, zun_real_t* b) {
    const zun_real_t t = *a;
    *a = *b;
    *b = t;
}

void zun_set_str(zun_string_t* dest, const char* src,
                 zun_local_dynamic_function_memory_t* local_block) {
    if (src == nullptr) src = "";
    size_t len = std::strlen(src);
    if (len > ZUN_MAX_STRING_LENGTH) len = ZUN_MAX_STRING_LENGTH;
    char* copy = local_block != nullptr
                     ? static_cast<char*>(zun_dynamic_function_pool_alloc(local_block, len + 1, 0))
                     : static_cast<char*>(std::calloc(len + 1, 1));
    if (copy != nullptr) {
        std::memcpy(copy, src, len);
        copy[len] = '\0';
    }
    *dest = copy;
}

void zun_swap_string(zun_string_t* dest, zun_string_t* src) {
    if (dest == src) return;
    zun_local_dynamic_function_memory_t mark = {nullptr, nullptr, 0};
    zun_dynamic_function_init(&mark);
    zun_string_t old_dest = nullptr;
    /* Without a current instance there is no function memory: the copy then lives
     * on the heap rather than being lost. */
    zun_set_str(&old_dest, *dest, mark.mem != nullptr ? &mark : nullptr);
    /* Copy *src before freeing *dest: both may name the same string. */
    zun_string_t new_dest = nullptr;
    zun_set_str(&new_dest, *src, nullptr);
    std::free(*dest);
    *dest = new_dest;
    *src = old_dest;
}
