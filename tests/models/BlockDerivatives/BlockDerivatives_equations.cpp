/* BlockDerivatives_equations: start values, equations and directional derivatives of
 * the generated test model BlockDerivatives:
 *   {a, b} from the linear block, {w} from the nonlinear block;
 *   der(s1) = -s1 + w;  der(s2) = -2*s2 + a*b. */
#include "BlockDerivatives_model.h"
#include "zun_block_residual.h"
#include "zun_dyn_mem.h"

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _k_0 = 2.0;
    __log_level_1 = 3;
    _s1_4 = 1.0;
    _s2_5 = 0.5;
    _a_6 = 0.0;
    _b_7 = 0.0;
    _w_8 = 0.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_init_eval_dependent(zun_t* zun) {
    (void)zun;
    return 0;
}

namespace {

int equations(zun_t* zun) {
    /* equations 1-2: the linear block */
    if (zun_solve_block_residual(zun->dae_block_residuals[0]) != 0) return -1;
    /* equation 3: the nonlinear block */
    if (zun_solve_block_residual(zun->dae_block_residuals[1]) != 0) return -1;
    /* equations 4-5: der(s1), der(s2) */
    _der_s1_2 = -_s1_4 + _w_8;
    _der_s2_3 = -2.0 * _s2_5 + _a_6 * _b_7;
    return 0;
}

}  // namespace

int model_ode_initialize(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    const int ef = equations(zun);
    zun_dynamic_function_free(&dyn_mem);
    return ef;
}

int model_ode_derivatives(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    const int ef = equations(zun);
    zun_dynamic_function_free(&dyn_mem);
    return ef;
}

/* The seeds in dz propagated through the equations at the current point. */
int model_ode_derivatives_dir_der(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    int ef = zun_ode_unsolved_block_dir_der(zun, zun->dae_block_residuals[0]);
    ef |= zun_ode_unsolved_block_dir_der(zun, zun->dae_block_residuals[1]);
    _dz(2) = -_dz(4) + _dz(8);
    _dz(3) = -2.0 * _dz(5) + _dz(6) * _b_7 + _a_6 * _dz(7);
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
