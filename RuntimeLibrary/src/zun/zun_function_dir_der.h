/* zun_function_dir_der: directional derivatives of model functions that have no
 * generated derivative (typically external functions). The generated code hands the
 * function and its attribute callbacks over in a record; the runtime forms forward
 * differences one perturbed input at a time, inside the bounds and scaled by the
 * input nominals. */
#ifndef ZUN_FUNCTION_DIR_DER_H
#define ZUN_FUNCTION_DIR_DER_H

#include "zun.h"

/* Fills values (one per input or output) with an attribute; non-zero on failure. */
typedef int (*zun_directional_derivative_attribute_func_t)(void* args, zun_real_t* values);
/* Evaluates the function at input into output; non-zero on failure (a positive code
 * means the point is outside the function's domain: the other direction is tried). */
typedef int (*zun_directional_derivative_func_t)(void* args, zun_real_t* input, zun_real_t* output);

typedef struct zun_directional_derivative_callbacks_t {
    size_t n_input;
    size_t n_output;
    zun_real_t* input;    /* n_input: the point of evaluation */
    zun_real_t* d_input;  /* n_input: the seed direction */
    zun_real_t* output;   /* n_output: function values at the point */
    zun_real_t* d_output; /* n_output: the directional derivative */
    zun_directional_derivative_attribute_func_t F_max;
    zun_directional_derivative_attribute_func_t F_min;
    zun_directional_derivative_attribute_func_t F_input_nominal;
    zun_directional_derivative_attribute_func_t F_output_nominal;
    zun_directional_derivative_func_t F;
    zun_string_t label; /* the function's name in messages; not owned */
} zun_directional_derivative_callbacks_t;

/* A record with zeroed arrays and no callbacks; null when out of memory. */
zun_directional_derivative_callbacks_t* zun_create_directional_derivative_callbacks(
    size_t n_input, size_t n_output);

void zun_init_directional_derivative_callbacks(
    zun_directional_derivative_callbacks_t* record,
    zun_directional_derivative_attribute_func_t F_max,
    zun_directional_derivative_attribute_func_t F_min,
    zun_directional_derivative_attribute_func_t F_input_nominal,
    zun_directional_derivative_attribute_func_t F_output_nominal,
    zun_directional_derivative_func_t F, zun_string_t label);

/* Frees the arrays and the record; null is ignored. */
void zun_free_directional_derivative_callbacks(zun_directional_derivative_callbacks_t* record);

/* With input and d_input filled, computes output and d_output; args goes unchanged to
 * every callback. Returns 0, the failing callback's code, or -1; every failure is
 * logged once as an error node "DirectionalDerivative". The function is evaluated
 * last at the unperturbed point, so its outputs (and any state it keeps) belong to
 * the caller's inputs. */
int zun_evaluate_directional_derivative(zun_t* zun, zun_directional_derivative_callbacks_t* record,
                                        void* args);

#endif
