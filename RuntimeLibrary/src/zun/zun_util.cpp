/* zun_util: the value-reference encoding (type nibble, negation flag, index) and the
 * accessors that return pointers into the variable vector z by category. */
#include "zun_util.h"

// Drops the type nibble and the negation flag, so a negated alias gives the same index as the
// plain reference: 0x18000005 gives 5. The result lies within 0 to 0x07FFFFFF and therefore fits a
// non-negative int.
int zun_get_index_from_value_ref(zun_value_reference vref) {
    return static_cast<int>(vref & ZUN_VREF_INDEX_MASK);
}

// The negation bit lies outside the type mask, so 0x18000005 is still ZUN_INTEGER.
int zun_get_type_from_value_ref(zun_value_reference vref) {
    switch (vref & ZUN_VREF_TYPE_MASK) {
        case 0x00000000u:
            return ZUN_REAL;
        case 0x10000000u:
            return ZUN_INTEGER;
        case 0x20000000u:
            return ZUN_BOOLEAN;
        case 0x30000000u:
            return ZUN_STRING;
        default:
            return -1;
    }
}

// The result is the masked bit itself, 0 or 0x08000000, so test it against zero and not against 1.
zun_value_reference zun_value_ref_is_negated(zun_value_reference vref) {
    return vref & ZUN_VREF_NEGATED_MASK;
}

// The addition acts as a bitwise or only while index is within 0 to 0x07FFFFFF: index 5 with
// ZUN_INTEGER gives 0x10000005. The range is not checked, and a larger or negative index spills
// into the flag and type bits.
zun_value_reference zun_get_value_ref_from_index(int index, int type) {
    const zun_value_reference i = static_cast<zun_value_reference>(index);
    switch (type) {
        case ZUN_REAL:
            return i;
        case ZUN_INTEGER:
            return i + 0x10000000u;
        case ZUN_BOOLEAN:
            return i + 0x20000000u;
        case ZUN_STRING:
            return i + 0x30000000u;
        default:
            // This value has type nibble 0xF, which zun_get_type_from_value_ref maps to -1.
            return 0xFFFFFFFFu;
    }
}

// z is dereferenced at every call, so a pointer kept by the caller does not follow if *zun->z is
// later set to another array.
zun_real_t* zun_get_z(zun_t* zun) { return *zun->z; }
int zun_get_z_size(zun_t* zun) { return zun->n_z; }
zun_string_t* zun_get_string_z(zun_t* zun) { return zun->z_t.strings.values; }
zun_real_t* zun_get_z_last(zun_t* zun) { return *zun->z_last; }

// The dereference binds before the addition, so the offset counts elements of the array: an offset
// of 12 yields the address of (*zun->z)[12].
zun_real_t* zun_get_real_ci(zun_t* zun) { return *zun->z + zun->offs_real_ci; }
zun_real_t* zun_get_real_cd(zun_t* zun) { return *zun->z + zun->offs_real_cd; }
zun_real_t* zun_get_real_pi(zun_t* zun) { return *zun->z + zun->offs_real_pi; }
zun_real_t* zun_get_real_pd(zun_t* zun) { return *zun->z + zun->offs_real_pd; }
// Integers and booleans share the real vector, so their elements are read and written as
// zun_real_t.
zun_real_t* zun_get_integer_ci(zun_t* zun) { return *zun->z + zun->offs_integer_ci; }
zun_real_t* zun_get_integer_cd(zun_t* zun) { return *zun->z + zun->offs_integer_cd; }
zun_real_t* zun_get_integer_pi(zun_t* zun) { return *zun->z + zun->offs_integer_pi; }
zun_real_t* zun_get_integer_pd(zun_t* zun) { return *zun->z + zun->offs_integer_pd; }
zun_real_t* zun_get_boolean_ci(zun_t* zun) { return *zun->z + zun->offs_boolean_ci; }
zun_real_t* zun_get_boolean_cd(zun_t* zun) { return *zun->z + zun->offs_boolean_cd; }
zun_real_t* zun_get_boolean_pi(zun_t* zun) { return *zun->z + zun->offs_boolean_pi; }
zun_real_t* zun_get_boolean_pd(zun_t* zun) { return *zun->z + zun->offs_boolean_pd; }
zun_real_t* zun_get_real_dx(zun_t* zun) { return *zun->z + zun->offs_real_dx; }
zun_real_t* zun_get_real_x(zun_t* zun) { return *zun->z + zun->offs_real_x; }
zun_real_t* zun_get_real_u(zun_t* zun) { return *zun->z + zun->offs_real_u; }
zun_real_t* zun_get_real_w(zun_t* zun) { return *zun->z + zun->offs_real_w; }
zun_real_t* zun_get_t(zun_t* zun) { return *zun->z + zun->offs_t; }
zun_real_t* zun_get_real_d(zun_t* zun) { return *zun->z + zun->offs_real_d; }
zun_real_t* zun_get_integer_d(zun_t* zun) { return *zun->z + zun->offs_integer_d; }
zun_real_t* zun_get_integer_u(zun_t* zun) { return *zun->z + zun->offs_integer_u; }
zun_real_t* zun_get_boolean_d(zun_t* zun) { return *zun->z + zun->offs_boolean_d; }
zun_real_t* zun_get_boolean_u(zun_t* zun) { return *zun->z + zun->offs_boolean_u; }
// Like the other offset accessors, this points into the current z and not into z_last; writes
// through it change the model's values directly.
zun_real_t* zun_get_sw(zun_t* zun) { return *zun->z + zun->offs_sw; }
zun_real_t* zun_get_state_sw(zun_t* zun) { return *zun->z + zun->offs_state_sw; }
zun_real_t* zun_get_time_sw(zun_t* zun) { return *zun->z + zun->offs_time_sw; }
zun_real_t* zun_get_sw_init(zun_t* zun) { return *zun->z + zun->offs_sw_init; }
