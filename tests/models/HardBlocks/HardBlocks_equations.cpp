/* HardBlocks_equations: initial and continuous-time equations of the generated test
 * model HardBlocks:
 *   p = p_mean + p_amp * sin(2 pi time / period), likewise q and w;
 *   blocks "singular", "bound" and "domain" (HardBlocks_blocks.cpp);
 *   der(y) = a[2].
 * No relations and no time events. */
#include "HardBlocks_model.h"
#include "zun_block_residual.h"
#include "zun_dyn_mem.h"
#include "zun_math.h"

/* The model has no dependent parameters or start values. */
int model_init_eval_dependent(zun_t* zun) {
    (void)zun;
    return 0;
}

namespace {

int hard_blocks_equations(zun_t* zun, zun_block_residual_t** blocks) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    const zun_real_t wave = zun_sin_equation(
        zun, 6.283185307179586 * zun_divide_equation(zun, _time, _period_6, "time / period"),
        "sin(2 * pi * time / period)");
    /* equations 1 to 3: p, q, w */
    _p_48 = _p_mean_0 + _p_amp_1 * wave;
    _q_49 = _q_mean_2 + _q_amp_3 * wave;
    _w_50 = _w_mean_4 + _w_amp_5 * wave;
    /* equations 4 to 6: blocks singular (a), bound (b), domain (c) */
    for (int i = 0; i < 3; ++i) {
        if (zun_solve_block_residual(blocks[i]) != 0) {
            zun_dynamic_function_free(&dyn_mem);
            return 1;
        }
    }
    /* equation 7: der(y) */
    _der_y_46 = _a_2_52;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

}  // namespace

int model_ode_initialize(zun_t* zun) {
    return hard_blocks_equations(zun, zun->dae_init_block_residuals);
}

int model_ode_derivatives(zun_t* zun) {
    return hard_blocks_equations(zun, zun->dae_block_residuals);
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
