/* Cascade_equations: start values, equations and time events of the generated test
 * model Cascade:
 *   der(x) = 1;
 *   when sample(interval, interval) then first = pre(first) + 1; end when;
 *   echo = pre(first) > second;
 *   when echo then second = pre(second) + 1; end when;
 * The first when-clause changes first in one round of the event iteration; echo
 * sees that change only in the next round, when first has become its own pre
 * value, and triggers the second clause. Every event thus takes four rounds (first,
 * echo and second, echo falling back, settled), and after the k-th event at
 * t = k * interval both counters are k. */
#include <cmath>

#include "Cascade_model.h"
#include "zun_dyn_mem.h"
#include "zun_math.h"
#include "zun_me.h"

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _interval_0 = 0.5;
    __log_level_1 = 3;
    _x_3 = 0.0;
    _first_6 = 0;
    _second_7 = 0;
    _tick_8 = 0;
    _echo_9 = 0;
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
    _der_x_2 = 1.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_ode_derivatives(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    /* equation 1: der(x) */
    _der_x_2 = 1.0;
    /* equation 2: the sample condition */
    _tick_8 = zun_sample(zun, _interval_0, _interval_0);
    /* when sample(interval, interval) then first = pre(first) + 1 */
    if (_tick_8 == 1.0 && !(_pre_tick_8 == 1.0)) _first_6 = _pre_first_6 + 1;
    /* equation 3: echo = pre(first) > second */
    _echo_9 = _pre_first_6 > _second_7 ? 1.0 : 0.0;
    /* when echo then second = pre(second) + 1 */
    if (_echo_9 == 1.0 && !(_pre_echo_9 == 1.0)) _second_7 = _pre_second_7 + 1;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

/* The model has no relations. */
int model_ode_event_indicators(zun_t* zun, zun_real_t** res) {
    (void)zun;
    (void)res;
    return 0;
}

/* Offers the next sample instant after the current time. */
int model_ode_next_time_event(zun_t* zun, zun_time_event_t* next_time_event) {
    const zun_real_t t = _time;
    const zun_real_t h = _interval_0;
    const zun_real_t tolerance = zun->time_events_epsilon * (t > 1.0 ? t : 1.0);
    zun_real_t next_sample = h + (std::floor((t - h) / h) + 1.0) * h;
    if (next_sample - t <= tolerance) next_sample += h;
    zun_min_time_event(next_time_event, 1, 0, next_sample);
    return 0;
}
