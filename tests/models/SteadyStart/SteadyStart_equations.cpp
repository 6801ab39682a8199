/* SteadyStart_equations: start values, initial equations and equations of the
 * generated test model SteadyStart:
 *   initially der(x1) = 0, der(x2) = 0 (block 0) and der(y) = 0 (block 1);
 *   der(x1) = -a11*x1 + a12*x2 + b1*u; der(x2) = a21*x1 - a22*x2 + b2*u;
 *   der(y) = k - y^3. */
#include "SteadyStart_model.h"
#include "zun_block_residual.h"
#include "zun_dyn_mem.h"

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _a11_0 = 2.0;
    _a12_1 = 1.0;
    _a21_2 = 1.0;
    _a22_3 = 3.0;
    _b1_4 = 1.0;
    _b2_5 = 3.0;
    _u_6 = 1.0;
    _k_7 = 8.0;
    __log_level_8 = 3;
    _x1_12 = 0.0;
    _x2_13 = 0.0;
    _y_14 = 1.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_init_eval_dependent(zun_t* zun) {
    (void)zun;
    return 0;
}

namespace {

void derivatives(zun_t* zun) {
    _der_x1_9 = -_a11_0 * _x1_12 + _a12_1 * _x2_13 + _b1_4 * _u_6;
    _der_x2_10 = _a21_2 * _x1_12 - _a22_3 * _x2_13 + _b2_5 * _u_6;
    _der_y_11 = _k_7 - _y_14 * _y_14 * _y_14;
}

}  // namespace

int model_ode_initialize(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    int ef = 0;
    /* initial equations 1-2: der(x1) = 0, der(x2) = 0 */
    if (zun_solve_block_residual(zun->dae_init_block_residuals[0]) != 0) ef = -1;
    /* initial equation 3: der(y) = 0 */
    if (ef == 0 && zun_solve_block_residual(zun->dae_init_block_residuals[1]) != 0) ef = -1;
    if (ef == 0) derivatives(zun);
    zun_dynamic_function_free(&dyn_mem);
    return ef;
}

int model_ode_derivatives(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    derivatives(zun);
    zun_dynamic_function_free(&dyn_mem);
    return 0;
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
