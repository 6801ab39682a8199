/* SupplyPipe_equations: start values, equations and time events of the generated
 * test model SupplyPipe:
 *   T_in = T_mean + T_amp * sin(2 * pi * time / period) + (if time >= t_step then T_step else 0);
 *   T_out = delay(T_in, tau);
 *   der(Q) = T_out - T_return;
 * The outlet replays the inlet one transport time later; the inlet step reappears at
 * the outlet as a time event at t_step + tau. */
#include <cmath>

#include "SupplyPipe_model.h"
#include "zun_delay.h"
#include "zun_dyn_mem.h"
#include "zun_me.h"

namespace {

constexpr zun_real_t two_pi = 6.283185307179586;

/* The inlet temperature: the daily swing of the heat plant and its set-point step. */
zun_real_t inlet_temperature(zun_t* zun) {
    return _T_mean_1 + _T_amp_2 * std::sin(two_pi * _time / _period_3) +
           (_sw_0_14 == 1.0 ? _T_step_5 : 0.0);
}

}  // namespace

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _tau_0 = 2.0;
    _T_mean_1 = 80.0;
    _T_amp_2 = 10.0;
    _period_3 = 20.0;
    _t_step_4 = 5.0;
    _T_step_5 = 15.0;
    _T_return_6 = 50.0;
    __log_level_7 = 3;
    _Q_9 = 0.0;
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
    /* equation 1: time relation time >= t_step */
    _sw_0_14 = zun_turn_switch_time(zun, _time - _t_step_4, _sw_0_14, 2);
    /* equation 2: T_in */
    _T_in_10 = inlet_temperature(zun);
    /* equation 3: T_out; before the first transport time the pipe holds the start value */
    _T_out_11 = _T_in_10;
    /* equation 4: der(Q) */
    _der_Q_8 = _T_out_11 - _T_return_6;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_ode_derivatives(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    /* time relation 0: time >= t_step, decided only at events */
    if (zun->atEvent != 0.0) _sw_0_14 = zun_turn_switch_time(zun, _time - _t_step_4, _sw_0_14, 2);
    /* equation 1: T_in */
    _T_in_10 = inlet_temperature(zun);
    // [guide:delay_evaluate]
    /* equation 2: T_out = delay(T_in, tau) */
    _T_out_11 = zun_delay_evaluate(zun, 0, _T_in_10, _tau_0);
    // [guide:delay_evaluate]
    /* equation 3: der(Q) */
    _der_Q_8 = _T_out_11 - _T_return_6;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

/* The model has no state relations. */
int model_ode_event_indicators(zun_t* zun, zun_real_t** res) {
    (void)zun;
    (void)res;
    return 0;
}

/* The set-point step, until it has happened. The delay adds its own time events. */
int model_ode_next_time_event(zun_t* zun, zun_time_event_t* next_time_event) {
    const zun_real_t t = _time;
    const zun_real_t tolerance = zun->time_events_epsilon * (t > 1.0 ? t : 1.0);
    if (_t_step_4 - t > tolerance) zun_min_time_event(next_time_event, 1, 0, _t_step_4);
    return 0;
}

// [guide:delay_hooks]
/* delay 0: fixed, with events, history tau, starting from the inlet's start value. */
int model_init_delay(zun_t* zun) {
    return zun_delay_init(zun, 0, 1, 0, _tau_0, _T_in_10) == 0 ? 0 : -1;
}

int model_sample_delay(zun_t* zun) {
    return zun_delay_record_sample(zun, 0, _T_in_10) == 0 ? 0 : -1;
}
// [guide:delay_hooks]
