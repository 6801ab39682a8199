/* VariablePipe_equations: start values, equations, event indicators and time
 * events of the generated test model VariablePipe:
 *   q = q0 * (1 + a * time);                      the flow rises linearly
 *   der(X) = q;                                   the volume that passed the inlet
 *   tau = time - (sqrt((1 + a * time)^2 - 2 * a * V / q0) - 1) / a;
 *                                                 the age of the water at the outlet:
 *                                                 the flow integral over tau is V
 *   T_in = T_mean + T_amp * sin(2 * pi * time / period) + (if time >= t_step then T_step else 0);
 *   T_out = delay(T_in, tau, tau_max);
 * The delay's two event indicators find the start of the history and the inlet step
 * reaching the outlet. */
#include <cmath>

#include "VariablePipe_model.h"
#include "zun_delay.h"
#include "zun_dyn_mem.h"
#include "zun_math.h"
#include "zun_me.h"

namespace {

constexpr zun_real_t two_pi = 6.283185307179586;

void flow_and_inlet(zun_t* zun) {
    /* equation 1: q */
    _q_12 = _q0_0 * (1.0 + _a_1 * _time);
    /* equation 2: tau */
    const zun_real_t rise = 1.0 + _a_1 * _time;
    _tau_13 =
        _time - zun_divide_equation(
                    zun,
                    zun_sqrt_equation(zun,
                                      rise * rise - zun_divide_equation(zun, 2.0 * _a_1 * _V_2,
                                                                        _q0_0, "2 * a * V / q0"),
                                      "(1 + a * time)^2 - 2 * a * V / q0") -
                        1.0,
                    _a_1, "(sqrt((1 + a * time)^2 - 2 * a * V / q0) - 1) / a");
    /* equation 3: T_in */
    _T_in_14 = _T_mean_4 + _T_amp_5 * std::sin(two_pi * _time / _period_6) +
               (_sw_2_20 == 1.0 ? _T_step_8 : 0.0);
}

}  // namespace

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _q0_0 = 0.5;
    _a_1 = 0.1;
    _V_2 = 1.0;
    _tau_max_3 = 3.0;
    _T_mean_4 = 80.0;
    _T_amp_5 = 10.0;
    _period_6 = 20.0;
    _t_step_7 = 3.0;
    _T_step_8 = 15.0;
    __log_level_9 = 3;
    _X_11 = 0.0;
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
    /* time relation 2: time >= t_step */
    _sw_2_20 = zun_turn_switch_time(zun, _time - _t_step_7, _sw_2_20, 2);
    flow_and_inlet(zun);
    /* equation 4: T_out; the pipe starts filled with water at the inlet's start value */
    _T_out_15 = _T_in_14;
    /* equation 5: der(X) */
    _der_X_10 = _q_12;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_ode_derivatives(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    if (zun->atEvent != 0.0) {
        /* time relation 2: time >= t_step */
        _sw_2_20 = zun_turn_switch_time(zun, _time - _t_step_7, _sw_2_20, 2);
    }
    flow_and_inlet(zun);
    if (zun->atEvent != 0.0) {
        /* relations 0 and 1: the delay's discontinuities, decided only at events */
        _sw_0_18 =
            zun_turn_switch(zun, zun_delay_first_event_indicator_exp(zun, 0, _tau_13), _sw_0_18, 0);
        _sw_1_19 = zun_turn_switch(zun, zun_delay_second_event_indicator_exp(zun, 0, _tau_13),
                                   _sw_1_19, 0);
    }
    /* equation 4: T_out = delay(T_in, tau, tau_max) */
    _T_out_15 = zun_delay_evaluate(zun, 0, _T_in_14, _tau_13);
    /* equation 5: der(X) */
    _der_X_10 = _q_12;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

/* One indicator per relation: the distances of the read key to the discontinuities
 * around it. */
int model_ode_event_indicators(zun_t* zun, zun_real_t** res) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    (*res)[0] = zun_delay_first_event_indicator_exp(zun, 0, _tau_13);
    (*res)[1] = zun_delay_second_event_indicator_exp(zun, 0, _tau_13);
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

/* The set-point step, until it has happened. */
int model_ode_next_time_event(zun_t* zun, zun_time_event_t* next_time_event) {
    const zun_real_t t = _time;
    const zun_real_t tolerance = zun->time_events_epsilon * (t > 1.0 ? t : 1.0);
    if (_t_step_7 - t > tolerance) zun_min_time_event(next_time_event, 1, 0, _t_step_7);
    return 0;
}

/* delay 0: variable, with events, history tau_max, from the inlet's start value. */
int model_init_delay(zun_t* zun) {
    return zun_delay_init(zun, 0, 0, 0, _tau_max_3, _T_in_14) == 0 ? 0 : -1;
}

int model_sample_delay(zun_t* zun) {
    return zun_delay_record_sample(zun, 0, _T_in_14) == 0 ? 0 : -1;
}
