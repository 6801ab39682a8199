/* Feedthrough_equations: start values and equations of the generated test model
 * Feedthrough:
 *   y = u;
 *   der(x) = if on then u else 0;
 *   when change(on) then switches = pre(switches) + 1; end when;
 * u is a continuous Real input, on a discrete Boolean input: a change of on is seen
 * only at an event, where switches counts it. */
#include "Feedthrough_model.h"
#include "zun_dyn_mem.h"

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    __log_level_0 = 3;
    _x_2 = 0.0;
    _u_3 = 0.0;
    _switches_7 = 0;
    _on_8 = 0.0;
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
    /* equation 1: y */
    _y_4 = _u_3;
    /* equation 2: der(x) */
    _der_x_1 = _on_8 != 0.0 ? _u_3 : 0.0;
    /* equation 3: switches keeps its start value */
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_ode_derivatives(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    /* equation 1: y */
    _y_4 = _u_3;
    /* equation 2: der(x) */
    _der_x_1 = _on_8 != 0.0 ? _u_3 : 0.0;
    /* when change(on) then switches = pre(switches) + 1 */
    if (zun->atEvent != 0.0 && _on_8 != _pre_on_8) _switches_7 = _pre_switches_7 + 1;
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
