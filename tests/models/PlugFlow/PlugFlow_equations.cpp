/* PlugFlow_equations: start values, equations and event indicator of the generated
 * test model PlugFlow:
 *   v = A * omega * cos(omega * time);       the velocity, relative to the length
 *   der(x) = v;                               the transport, x(0) = 0
 *   (T_a, T_b) = spatialDistribution(T_left, T_right, x, v >= 0, x_init, y_init);
 * The water first moves right (the initial profile leaves at the right end), then
 * back (what entered at the left leaves there, followed by the rest of the profile).
 * The flow reversal is an event (the relation v >= 0), so the profile stores a
 * discontinuity where the inflow changes ends; the profile's discontinuities reach an
 * outlet as events. */
#include <cmath>

#include "PlugFlow_model.h"
#include "zun_array_none.h"
#include "zun_delay.h"
#include "zun_dyn_mem.h"
#include "zun_me.h"

namespace {

/* The two profile arrays over their parameters. */
struct profile_arrays {
    int dim = PLUGFLOW_N_PROFILE;
    zun_array_t x_init{};
    zun_array_t y_init{};
    explicit profile_arrays(zun_t* zun) {
        x_init = zun_array_t{&dim, 1, dim, dim, &_x_init_1_4};
        y_init = zun_array_t{&dim, 1, dim, dim, &_y_init_1_10};
    }
};

void velocity(zun_t* zun) {
    /* equation 1: v */
    _v_19 = _A_0 * _omega_1 * std::cos(_omega_1 * _time);
    /* equation 2: der(x) */
    _der_x_17 = _v_19;
}

/* relation 0: v >= 0.0, changed only at events */
int positive_velocity(zun_t* zun) { return _sw_0_24 == 1.0 ? 1 : 0; }

}  // namespace

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    static const zun_real_t x_init[PLUGFLOW_N_PROFILE] = {0.0, 0.25, 0.25, 0.75, 0.75, 1.0};
    static const zun_real_t y_init[PLUGFLOW_N_PROFILE] = {10.0, 20.0, 40.0, 60.0, 80.0, 90.0};
    _A_0 = 0.6;
    _omega_1 = 0.7853981633974483;
    _T_left_2 = 5.0;
    _T_right_3 = 95.0;
    for (int k = 0; k < PLUGFLOW_N_PROFILE; ++k) {
        (&_x_init_1_4)[k] = x_init[k];
        (&_y_init_1_10)[k] = y_init[k];
    }
    __log_level_16 = 3;
    _x_18 = 0.0;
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
    velocity(zun);
    /* relation 0: v >= 0.0 */
    _sw_0_24 = zun_turn_switch(zun, _v_19 - 0.0, _sw_0_24, 2);
    /* equation 3: at the start the inflow end shows its input, the other end the
     * initial profile */
    const bool positive = positive_velocity(zun) != 0;
    _T_a_20 = positive ? _T_left_2 : _y_init_1_10;
    _T_b_21 = positive ? (&_y_init_1_10)[PLUGFLOW_N_PROFILE - 1] : _T_right_3;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_ode_derivatives(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    velocity(zun);
    if (zun->atEvent != 0.0) {
        /* relation 0: v >= 0.0, decided only at events */
        _sw_0_24 = zun_turn_switch(zun, _v_19 - 0.0, _sw_0_24, 2);
        /* relation 1: a stored discontinuity at the outlet, decided only at events */
        _sw_1_25 = zun_turn_switch(
            zun, zun_spatialdist_event_indicator_exp(zun, 0, _x_18, positive_velocity(zun)),
            _sw_1_25, 0);
    }
    /* equation 3: (T_a, T_b) = spatialDistribution(...) */
    zun_spatialdist_evaluate(zun, 0, &_T_a_20, &_T_b_21, _T_left_2, _T_right_3, _x_18,
                             positive_velocity(zun));
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_ode_event_indicators(zun_t* zun, zun_real_t** res) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    (*res)[0] = _v_19 - 0.0;
    (*res)[1] = zun_spatialdist_event_indicator_exp(zun, 0, _x_18, positive_velocity(zun));
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

/* No time events: the record stays as the runtime cleared it. */
int model_ode_next_time_event(zun_t* zun, zun_time_event_t* next_time_event) {
    (void)zun;
    (void)next_time_event;
    return 0;
}

/* spatial distribution 0: with events, the initial profile at the start transport. */
int model_init_delay(zun_t* zun) {
    profile_arrays p(zun);
    return zun_spatialdist_init(zun, 0, 0, _x_18, &p.x_init, &p.y_init) == 0 ? 0 : -1;
}

int model_sample_delay(zun_t* zun) {
    return zun_spatialdist_record_sample(zun, 0, _T_left_2, _T_right_3, _x_18,
                                         positive_velocity(zun)) == 0
               ? 0
               : -1;
}
