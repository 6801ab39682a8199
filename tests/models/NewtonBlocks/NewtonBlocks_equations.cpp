/* NewtonBlocks_equations: start values and equations of the generated test model
 * NewtonBlocks:
 *   r = 1 + 0.5*sin(time); p = p0 + p_rate*time; target = w0 + w_rate*time;
 *   {x1, x2}, {y}, {w} from the three blocks; der(z) = x1 + x2 - z. */
#include "NewtonBlocks_model.h"
#include "zun_block_residual.h"
#include "zun_dyn_mem.h"
#include "zun_math.h"

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _m_0 = 1.0;
    _p0_1 = -4.0;
    _p_rate_2 = 0.0;
    _w0_3 = 0.5;
    _w_rate_4 = 0.0;
    __log_level_5 = 3;
    _z_7 = 0.0;
    _x1_9 = 1.0;
    _x2_10 = 1.0;
    _y_11 = 1.0;
    _w_12 = 0.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_init_eval_dependent(zun_t* zun) {
    (void)zun;
    return 0;
}

namespace {

int equations(zun_t* zun) {
    /* equations 1-3: r, p, target */
    _r_8 = 1.0 + 0.5 * zun_sin_equation(zun, _time, "sin(time)");
    _p_13 = _p0_1 + _p_rate_2 * _time;
    _target_14 = _w0_3 + _w_rate_4 * _time;
    // [guide:solve]
    /* equations 4-7: the three blocks */
    for (int i = 0; i < 3; ++i)
        if (zun_solve_block_residual(zun->dae_block_residuals[i]) != 0) return -1;
    // [guide:solve]
    /* equation 8: der(z) */
    _der_z_6 = _x1_9 + _x2_10 - _z_7;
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
