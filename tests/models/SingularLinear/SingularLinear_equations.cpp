/* SingularLinear_equations: start values and equations of the generated test model
 * SingularLinear:
 *   u = V * (1 + time); c = 1 + k * max(t_s - time, 0);
 *   {x1, x2} from the linear block; der(y) = x1 + x2 - y. */
#include "SingularLinear_model.h"
#include "zun_block_residual.h"
#include "zun_dyn_mem.h"
#include "zun_math.h"

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _V_0 = 1.0;
    _t_s_1 = 0.5;
    _q_2 = 1.0;
    _k_3 = 1.0;
    __log_level_4 = 3;
    _y_6 = 0.0;
    _x1_9 = 0.0;
    _x2_10 = 0.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_init_eval_dependent(zun_t* zun) {
    (void)zun;
    return 0;
}

namespace {

int equations(zun_t* zun) {
    /* equation 1: u */
    _u_7 = _V_0 * (1.0 + _time);
    /* equation 2: c (noEvent) */
    _c_8 = 1.0 + _k_3 * zun_max(_t_s_1 - _time, 0.0);
    /* equations 3-4: the linear block */
    if (zun_solve_block_residual(zun->dae_block_residuals[0]) != 0) return -1;
    /* equation 5: der(y) */
    _der_y_5 = _x1_9 + _x2_10 - _y_6;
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
