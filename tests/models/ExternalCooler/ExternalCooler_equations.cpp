/* ExternalCooler_equations: start values and equations of the generated test model
 * ExternalCooler:
 *   (der(T), der(s)) = cooler(T, s, k, Ta, a);   T(0) = 370, s(0) = -1
 * and its directional derivatives: cooler has no generated derivative, so they are
 * formed by the runtime's finite differences through the callback record. */
#include "ExternalCooler_model.h"
#include "zun_dyn_mem.h"
#include "zun_function_dir_der.h"
#include "zun_global.h"

namespace {

/* What the callback record hands back to the attribute and function callbacks. */
struct cooler_args {
    zun_t* zun;
};

/* Declared attributes of the function's inputs T and s and of its outputs. */
int cooler_max(void*, zun_real_t* values) {
    values[0] = 380.0;
    values[1] = 1.0;
    return 0;
}

int cooler_min(void*, zun_real_t* values) {
    values[0] = 280.0;
    values[1] = -1.0;
    return 0;
}

int cooler_input_nominal(void*, zun_real_t* values) {
    values[0] = 300.0;
    values[1] = 1.0;
    return 0;
}

int cooler_output_nominal(void*, zun_real_t* values) {
    values[0] = 1.0;
    values[1] = 1.0;
    return 0;
}

int cooler_function(void* args, zun_real_t* input, zun_real_t* output) {
    zun_t* zun = static_cast<cooler_args*>(args)->zun;
    return ExternalCooler_cooler(input[0], input[1], _k_0, _Ta_1, _a_2, &output[0], &output[1]);
}

char cooler_label[] = "ExternalCooler.cooler";

/* Evaluates the function; an evaluation outside its domain is a model failure. */
void evaluate_cooler(zun_t* zun) {
    double der_T = 0.0, der_s = 0.0;
    if (ExternalCooler_cooler(_T_6, _s_7, _k_0, _Ta_1, _a_2, &der_T, &der_s) != 0) {
        zun_assert_failed("cooler: the state left the ranges of the external function", 0);
    }
    _der_T_4 = der_T;
    _der_s_5 = der_s;
}

}  // namespace

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _k_0 = 0.05;
    _Ta_1 = 290.0;
    _a_2 = 0.5;
    __log_level_3 = 3;
    _T_6 = 370.0;
    _s_7 = -1.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

/* The model has no dependent parameters or start values. */
int model_init_eval_dependent(zun_t* zun) {
    (void)zun;
    return 0;
}

int model_ode_initialize(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    /* equation 1: (der(T), der(s)) = cooler(T, s, k, Ta, a) */
    evaluate_cooler(zun);
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_ode_derivatives(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    /* equation 1: (der(T), der(s)) = cooler(T, s, k, Ta, a) */
    evaluate_cooler(zun);
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

/* Seeds of T and s in, seeds of der(T) and der(s) out. */
int model_ode_derivatives_dir_der(zun_t* zun) {
    zun_directional_derivative_callbacks_t* rec = zun_create_directional_derivative_callbacks(2, 2);
    if (rec == nullptr) return -1;
    zun_init_directional_derivative_callbacks(rec, cooler_max, cooler_min, cooler_input_nominal,
                                              cooler_output_nominal, cooler_function,
                                              cooler_label);
    rec->input[0] = _T_6;
    rec->input[1] = _s_7;
    rec->d_input[0] = _dz(zun->offs_real_x + 0);
    rec->d_input[1] = _dz(zun->offs_real_x + 1);
    cooler_args args = {zun};
    const int rc = zun_evaluate_directional_derivative(zun, rec, &args);
    if (rc == 0) {
        _dz(zun->offs_real_dx + 0) = rec->d_output[0];
        _dz(zun->offs_real_dx + 1) = rec->d_output[1];
    }
    zun_free_directional_derivative_callbacks(rec);
    return rc;
}

/* The model has no relations. */
int model_ode_event_indicators(zun_t* zun, zun_real_t** res) {
    (void)zun;
    (void)res;
    return 0;
}

/* No time events: the record stays as the runtime cleared it. */
int model_ode_next_time_event(zun_t* zun, zun_time_event_t* next_time_event) {
    (void)zun;
    (void)next_time_event;
    return 0;
}
