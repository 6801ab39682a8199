/* zun_get_set: reading and writing model variables by value reference. The checking
 * layer (zun_set_real and siblings) refuses writes to constants and fixed
 * parameters; the module (…_impl, zun_get_update, last-successful values) stores
 * values, sets the dirty flags, evaluates lazily and rolls back after failures. */
#ifndef ZUN_GET_SET_H
#define ZUN_GET_SET_H

#include "zun.h"

struct zun_get_set_module_t {
    int dummy_placeholder;
};

int zun_get_set_module_init(zun_t* zun);
void zun_get_set_module_destroy(zun_t* zun);

int zun_set_real(zun_t* zun, const zun_value_reference* vr, size_t nvr, const zun_real_t* value);
int zun_set_integer(zun_t* zun, const zun_value_reference* vr, size_t nvr, const zun_int_t* value);
int zun_set_boolean(zun_t* zun, const zun_value_reference* vr, size_t nvr,
                    const zun_boolean* value);
int zun_set_string(zun_t* zun, const zun_value_reference* vr, size_t nvr, const char* const* value);

int zun_get_real(zun_t* zun, const zun_value_reference* vr, size_t nvr, zun_real_t* value);
int zun_get_integer(zun_t* zun, const zun_value_reference* vr, size_t nvr, zun_int_t* value);
int zun_get_boolean(zun_t* zun, const zun_value_reference* vr, size_t nvr, zun_boolean* value);
int zun_get_string(zun_t* zun, const zun_value_reference* vr, size_t nvr, const char** value);

/* The module side of the writers and readers: no refusal or reference checks, the
 * values are stored (with change detection and dirty flags) or copied out. */
int zun_set_real_impl(zun_t* zun, const zun_value_reference* vr, size_t nvr,
                      const zun_real_t* value);
int zun_set_integer_impl(zun_t* zun, const zun_value_reference* vr, size_t nvr,
                         const zun_int_t* value);
int zun_set_boolean_impl(zun_t* zun, const zun_value_reference* vr, size_t nvr,
                         const zun_boolean* value);
int zun_set_string_impl(zun_t* zun, const zun_value_reference* vr, size_t nvr,
                        const char* const* value);

int zun_cannot_set(zun_t* zun, const zun_value_reference* vr, size_t nvr, int start, int end,
                   const char* fmt);
int zun_get_update(zun_t* zun, const zun_value_reference* vr, size_t nvr, int offset);

int zun_save_last_successful_values(zun_t* zun);
int zun_reset_last_successful_values(zun_t* zun);
int zun_reset_last_internal_successful_values(zun_t* zun);
int zun_reset_internal_variables(zun_t* zun);

#endif
