/* LinearNetwork_equations: start values and equations of the generated test model
 * LinearNetwork:
 *   {va, vb} from the dense block, {va_t, vb_t, i1, i5, i2, j} from the torn block;
 *   der(vC) = (va - vC) / (R6 * C);
 *   dense_matrix_requests, torn_matrix_requests: how often each block's coefficient
 *   matrix was asked for. */
#include "LinearNetwork_model.h"
#include "zun_block_residual.h"
#include "zun_dyn_mem.h"
#include "zun_math.h"

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _V0_0 = 10.0;
    _R1_1 = 100.0;
    _R2_2 = 200.0;
    _R3_3 = 300.0;
    _R4_4 = 400.0;
    _R5_5 = 500.0;
    _R6_6 = 50.0;
    _C_7 = 0.001;
    _vC0_8 = 0.0;
    _fault_time_9 = 1e20;
    __log_level_10 = 3;
    _fault_count_11 = 0;
    _va_14 = 0.0;
    _vb_15 = 0.0;
    _va_t_16 = 0.0;
    _vb_t_17 = 0.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

/* The capacitor starts at vC0; the fault counter at fault_count. */
int model_init_eval_dependent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _vC_13 = _vC0_8;
    _globals->faults_left = static_cast<int>(_fault_count_11);
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

namespace {

int network_equations(zun_t* zun) {
    /* equations 1-2: the dense block */
    if (zun_solve_block_residual(zun->dae_block_residuals[0]) != 0) return -1;
    /* equations 3-8: the torn block */
    if (zun_solve_block_residual(zun->dae_block_residuals[1]) != 0) return -1;
    /* equation 9: der(vC) */
    _der_vC_12 = zun_divide_equation(zun, _va_14 - _vC_13, _R6_6 * _C_7, "(va - vC) / (R6 * C)");
    /* equations 10-11: the request counters */
    _dense_matrix_requests_24 = _globals->dense_matrix_requests;
    _torn_matrix_requests_25 = _globals->torn_matrix_requests;
    return 0;
}

}  // namespace

int model_ode_initialize(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    const int ef = network_equations(zun);
    zun_dynamic_function_free(&dyn_mem);
    return ef;
}

int model_ode_derivatives(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    const int ef = network_equations(zun);
    zun_dynamic_function_free(&dyn_mem);
    return ef;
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
