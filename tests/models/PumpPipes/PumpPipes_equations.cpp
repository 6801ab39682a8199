/* PumpPipes_equations: start values and equations of the generated test model
 * PumpPipes:
 *   H0 = Hmax*(0.5 + 0.5*sin(2*pi*time/period)); {q1, q2, q3, H} from the block;
 *   qout = c_out*sqrt(max(h, 0)); der(h) = (q1 + q2 + q3 - qout)/A. */
#include <cmath>

#include "PumpPipes_model.h"
#include "zun_block_residual.h"
#include "zun_dyn_mem.h"
#include "zun_math.h"

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _kp_0 = 50.0;
    _k1_1 = 100.0;
    _k2_2 = 150.0;
    _k3_3 = 200.0;
    _c_leak_4 = 0.01;
    _z1_5 = 1.0;
    _z2_6 = 3.0;
    _z3_7 = 4.0;
    _A_8 = 5.0;
    _c_out_9 = 0.05;
    _Hmax_10 = 12.0;
    _period_11 = 200.0;
    __log_level_12 = 3;
    _h_14 = 2.0;
    _q1_16 = 0.1;
    _q2_17 = 0.1;
    _q3_18 = 0.1;
    _H_19 = 5.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_init_eval_dependent(zun_t* zun) {
    (void)zun;
    return 0;
}

namespace {

int equations(zun_t* zun) {
    _H0_15 = _Hmax_10 *
             (0.5 + 0.5 * zun_sin_equation(zun, 6.283185307179586 * _time / _period_11,
                                           "sin(2*pi*time/period)"));
    if (zun_solve_block_residual(zun->dae_block_residuals[0]) != 0) return -1;
    _qout_20 = _c_out_9 * std::sqrt(std::fmax(_h_14, 0.0));
    _der_h_13 = (_q1_16 + _q2_17 + _q3_18 - _qout_20) / _A_8;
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
