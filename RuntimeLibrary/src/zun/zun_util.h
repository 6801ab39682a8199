/* zun_util: the value-reference encoding (type nibble, negation flag, index) and
 * the accessors that return pointers into the variable vector z by category. */
#ifndef ZUN_UTIL_H
#define ZUN_UTIL_H

#include "zun.h"

enum : uint32_t {
    ZUN_VREF_TYPE_MASK = 0xF0000000u,
    ZUN_VREF_NEGATED_MASK = 0x08000000u,
    ZUN_VREF_INDEX_MASK = 0x07FFFFFFu
};

int zun_get_index_from_value_ref(zun_value_reference vref);
/* ZUN_REAL, ZUN_INTEGER, ZUN_BOOLEAN, ZUN_STRING, or -1 for any other type nibble. */
int zun_get_type_from_value_ref(zun_value_reference vref);
/* Non-zero when the reference names a negated alias. */
zun_value_reference zun_value_ref_is_negated(zun_value_reference vref);
/* 0xFFFFFFFF for an unknown type; never sets the negation flag. */
zun_value_reference zun_get_value_ref_from_index(int index, int type);

zun_real_t* zun_get_z(zun_t* zun);
int zun_get_z_size(zun_t* zun);
zun_string_t* zun_get_string_z(zun_t* zun);
zun_real_t* zun_get_z_last(zun_t* zun);

zun_real_t* zun_get_real_ci(zun_t* zun);
zun_real_t* zun_get_real_cd(zun_t* zun);
zun_real_t* zun_get_real_pi(zun_t* zun);
zun_real_t* zun_get_real_pd(zun_t* zun);
zun_real_t* zun_get_integer_ci(zun_t* zun);
zun_real_t* zun_get_integer_cd(zun_t* zun);
zun_real_t* zun_get_integer_pi(zun_t* zun);
zun_real_t* zun_get_integer_pd(zun_t* zun);
zun_real_t* zun_get_boolean_ci(zun_t* zun);
zun_real_t* zun_get_boolean_cd(zun_t* zun);
zun_real_t* zun_get_boolean_pi(zun_t* zun);
zun_real_t* zun_get_boolean_pd(zun_t* zun);
zun_real_t* zun_get_real_dx(zun_t* zun);
zun_real_t* zun_get_real_x(zun_t* zun);
zun_real_t* zun_get_real_u(zun_t* zun);
zun_real_t* zun_get_real_w(zun_t* zun);
zun_real_t* zun_get_t(zun_t* zun);
zun_real_t* zun_get_real_d(zun_t* zun);
zun_real_t* zun_get_integer_d(zun_t* zun);
zun_real_t* zun_get_integer_u(zun_t* zun);
zun_real_t* zun_get_boolean_d(zun_t* zun);
zun_real_t* zun_get_boolean_u(zun_t* zun);
zun_real_t* zun_get_sw(zun_t* zun);
zun_real_t* zun_get_state_sw(zun_t* zun);
zun_real_t* zun_get_time_sw(zun_t* zun);
zun_real_t* zun_get_sw_init(zun_t* zun);

#endif
