/* BouncingBall_equations: start values, initial equations, continuous-time
 * equations, event indicator and (absent) time events of the generated test model
 * BouncingBall:
 *   der(h) = v; der(v) = -g;
 *   when h < 0 then reinit(v, -e * pre(v)); bounces = pre(bounces) + 1; end when;
 *   assert(g > 0); assert(bounces >= 0); initially assert(h0 >= 0). */
#include "BouncingBall_model.h"
#include "zun_dyn_mem.h"
#include "zun_global.h"
#include "zun_me.h"

/* Parameters, runtime options and independent start values. */
int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _h0_0 = 1.0;
    _g_1 = 9.81;
    _e_2 = 0.7;
    __events_default_tol_3 = 1e-10;
    __events_tol_factor_4 = 0.0001;
    __nle_solver_default_tol_5 = 1e-10;
    __nle_solver_tol_factor_6 = 0.0001;
    __time_events_default_tol_7 = 2.220446049250313e-14;
    __log_level_8 = 3;
    _v_12 = 0.0;
    _bounces_15 = 0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

/* The height starts at its parameter h0. */
int model_init_eval_dependent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _h_11 = _h0_0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_ode_initialize(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    /* assert(h0 >= 0, "The ball must start above the floor") */
    if (!(_h0_0 >= 0.0)) zun_assert_failed("The ball must start above the floor", 0);
    /* equation 1: relation h < 0.0 */
    _sw_0_16 = zun_turn_switch(zun, _h_11 - 0.0, _sw_0_16, 4);
    /* equation 2: bounces */
    _bounces_15 = 0;
    /* equation 3: der(h) */
    _der_h_9 = _v_12;
    /* equation 4: der(v) */
    _der_v_10 = -_g_1;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_ode_derivatives(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    /* assert(g > 0, "Gravity g must be positive") */
    if (!(_g_1 > 0.0)) zun_assert_failed("Gravity g must be positive", 0);
    /* assert(bounces >= 0, "The bounce count must not be negative") */
    if (!(_bounces_15 >= 0)) zun_assert_failed("The bounce count must not be negative", 0);
    /* relation 0: h < 0.0, decided only at events */
    if (zun->atEvent != 0.0) _sw_0_16 = zun_turn_switch(zun, _h_11 - 0.0, _sw_0_16, 4);
    /* when h < 0.0 then reinit(v, -e * pre(v)); bounces = pre(bounces) + 1 */
    if (zun->atEvent != 0.0 && _sw_0_16 == 1.0 && !(_pre_sw_0_16 == 1.0)) {
        _v_12 = -_e_2 * _pre_v_12;
        zun->reinit_triggered = 1;
        _bounces_15 = _pre_bounces_15 + 1;
    }
    /* equation 1: der(h) */
    _der_h_9 = _v_12;
    /* equation 2: der(v) */
    _der_v_10 = -_g_1;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

/* One indicator per relation: left side minus right side. */
int model_ode_event_indicators(zun_t* zun, zun_real_t** res) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    (*res)[0] = _h_11 - 0.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

/* No time events: the record stays as the runtime cleared it. */
int model_ode_next_time_event(zun_t* zun, zun_time_event_t* next_time_event) {
    (void)zun;
    (void)next_time_event;
    return 0;
}
