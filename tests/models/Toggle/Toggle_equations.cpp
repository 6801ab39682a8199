/* Toggle_equations: start values and equations of the generated test model Toggle:
 *   during events, while pre(count) < toggle_limit:
 *     i = 1 - pre(i); count = pre(count) + 1;
 * With the default limit the iteration of an event never converges; a small limit
 * lets it settle after that many changing iterations. */
#include "Toggle_model.h"
#include "zun_dyn_mem.h"

// [guide:functions]
int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _toggle_limit_0 = 1000;
    __log_level_1 = 3;
    _i_4 = 0;
    _count_5 = 0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

/* The model has no dependent parameters or start values. */
int model_init_eval_dependent(zun_t* zun) {
    (void)zun;
    return 0;
}

/* Nothing to solve: i and count keep their start values. */
int model_ode_initialize(zun_t* zun) {
    (void)zun;
    return 0;
}

int model_ode_derivatives(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    if (zun->atEvent != 0.0 && _pre_count_5 < _toggle_limit_0) {
        /* equation 1: i */
        _i_4 = 1 - _pre_i_4;
        /* equation 2: count */
        _count_5 = _pre_count_5 + 1;
    }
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
// [guide:functions]
