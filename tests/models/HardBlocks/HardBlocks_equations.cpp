/* HardBlocks_equations: start values and equations of the generated test model
 * HardBlocks: g = 2 + 0.5*sin(time); the four blocks; der(s) = x + a + u - s. */
#include "HardBlocks_model.h"
#include "zun_block_residual.h"
#include "zun_dyn_mem.h"
#include "zun_math.h"

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    __log_level_0 = 3;
    _s_2 = 0.0;
    _x_3 = 0.0;
    _y_4 = 0.0;
    _a_5 = 0.5;
    _c_6 = 0.0;
    _u_7 = 100.0;
    _v_8 = 100.0;
    _w_10 = 1.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_init_eval_dependent(zun_t* zun) {
    (void)zun;
    return 0;
}

namespace {

int equations(zun_t* zun) {
    _g_9 = 2.0 + 0.5 * zun_sin_equation(zun, _time, "sin(time)");
    for (int i = 0; i < 4; ++i)
        if (zun_solve_block_residual(zun->dae_block_residuals[i]) != 0) return -1;
    _der_s_1 = _x_3 + _a_5 + _u_7 - _s_2;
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
