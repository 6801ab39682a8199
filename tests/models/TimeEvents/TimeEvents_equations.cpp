/* TimeEvents_equations: start values, equations and time events of the generated
 * test model TimeEvents:
 *   der(x) = 1;
 *   when sample(0, 0.25) then ticks = pre(ticks) + 1; end when;
 *   at time t_event, phase 0: n_phase0 = pre(n_phase0) + 1;
 *   at time t_event, phase 1: n_phase1 = pre(n_phase1) + 1; seen_phase0 = n_phase0;
 * The phase-1 event sees what phase 0 computed at the same instant. With
 * repeat_phase0 the model keeps proposing phase 0 at t_event, which the runtime
 * must refuse after a few re-entries. */
#include <cmath>

#include "TimeEvents_model.h"
#include "zun_dyn_mem.h"
#include "zun_math.h"
#include "zun_me.h"

namespace {

constexpr zun_real_t sample_start = 0.0;
constexpr zun_real_t sample_interval = 0.25;

/* True at an event at the instant t_event. */
bool at_t_event(zun_t* zun) {
    return zun->atEvent != 0.0 && zun->atTimeEvent != 0.0 &&
           std::fabs(_time - _t_event_0) < zun->time_events_epsilon;
}

}  // namespace

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _t_event_0 = 1.0;
    __events_default_tol_1 = 1e-10;
    __events_tol_factor_2 = 0.0001;
    __nle_solver_default_tol_3 = 1e-10;
    __nle_solver_tol_factor_4 = 0.0001;
    __time_events_default_tol_5 = 2.220446049250313e-14;
    __log_level_6 = 3;
    _repeat_phase0_7 = 0;
    _x_9 = 0.0;
    _ticks_12 = 0;
    _n_phase0_13 = 0;
    _n_phase1_14 = 0;
    _seen_phase0_15 = 0;
    _tick_16 = 0;
    _in_phase0_17 = 0;
    _in_phase1_18 = 0;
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
    _der_x_8 = 1.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_ode_derivatives(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    /* equation 1: der(x) */
    _der_x_8 = 1.0;
    /* equation 2: the sample condition. A sample instant belongs to the first
     * phase of its time event; the second phase at the same instant does not
     * count it again. */
    _tick_16 = (zun->atTimeEvent != 0.0 && zun->eventPhase == 1)
                   ? 0.0
                   : zun_sample(zun, sample_start, sample_interval);
    /* equations 3, 4: the phase conditions */
    _in_phase0_17 = (at_t_event(zun) && zun->eventPhase == 0) ? 1.0 : 0.0;
    _in_phase1_18 = (at_t_event(zun) && zun->eventPhase == 1) ? 1.0 : 0.0;
    /* when sample(0, 0.25) then ticks = pre(ticks) + 1 */
    if (_tick_16 == 1.0 && !(_pre_tick_16 == 1.0)) _ticks_12 = _pre_ticks_12 + 1;
    /* when phase 0 at t_event then n_phase0 = pre(n_phase0) + 1 */
    if (_in_phase0_17 == 1.0 && !(_pre_in_phase0_17 == 1.0)) _n_phase0_13 = _pre_n_phase0_13 + 1;
    /* when phase 1 at t_event then n_phase1 = pre(n_phase1) + 1; seen_phase0 = n_phase0 */
    if (_in_phase1_18 == 1.0 && !(_pre_in_phase1_18 == 1.0)) {
        _n_phase1_14 = _pre_n_phase1_14 + 1;
        _seen_phase0_15 = _n_phase0_13;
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

/* Offers the next sample instant after the current time and, until they have been
 * handled, the two phases of the event at t_event. */
int model_ode_next_time_event(zun_t* zun, zun_time_event_t* next_time_event) {
    const zun_real_t t = _time;
    const zun_real_t tolerance = zun->time_events_epsilon * (t > 1.0 ? t : 1.0);
    zun_real_t next_sample =
        sample_start + (std::floor((t - sample_start) / sample_interval) + 1.0) * sample_interval;
    if (next_sample - t <= tolerance) next_sample += sample_interval;
    zun_min_time_event(next_time_event, 1, 0, next_sample);

    if (_t_event_0 - t >= -tolerance) {
        if (_n_phase0_13 == 0 || _repeat_phase0_7 != 0) {
            zun_min_time_event(next_time_event, 1, 0, _t_event_0);
        }
        if (_n_phase1_14 == 0) zun_min_time_event(next_time_event, 1, 1, _t_event_0);
    }
    return 0;
}
