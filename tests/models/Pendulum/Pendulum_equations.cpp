/* Pendulum_equations: start values, equations and the dynamic state set of the
 * generated test model Pendulum, a planar pendulum of length L in Cartesian
 * coordinates after index reduction (per unit mass, lambda the rod force):
 *   der(x) = vx; der(y) = vy; der(vx) = -lambda * x; der(vy) = -lambda * y - g;
 *   sqrt(x^2 + y^2) = L;  x * vx + y * vy = 0;  vx^2 + vy^2 - lambda * L^2 - g * y = 0.
 * One dynamic state set over {x, y} chooses which coordinate is a state; the
 * integrator sees ds.position (the chosen coordinate) and ds.velocity (its
 * velocity). The other coordinate and both velocities follow from the constraints
 * in closed form; the pendulum stays below its pivot (y < 0), and x keeps the side
 * it had when it stopped being a state. */
#include <cmath>

#include "Pendulum_model.h"
#include "zun_dyn_mem.h"
#include "zun_dynamic_state.h"
#include "zun_math.h"

namespace {

/* The constraint Jacobian: with the constraint written as the rod length,
 * sqrt(x^2 + y^2) = L, it is the rod's direction (x / L, y / L), one column per set
 * variable. The coordinate whose entry is small is ill determined by the constraint. */
// [guide:coefficients]
void pendulum_coefficients(zun_t* zun, zun_real_t* matrix) {
    matrix[0] = zun_divide_equation(zun, _x_8, _L_0, "x / L");
    matrix[1] = zun_divide_equation(zun, _y_9, _L_0, "y / L");
}
// [guide:coefficients]

bool x_is_state(zun_t* zun) {
    return zun_dynamic_state_check_is_state(zun, 0, static_cast<int>(PENDULUM_VR_X)) == 1;
}

/* Coordinates and velocities from the chosen state, then the motion. */
void pendulum_equations(zun_t* zun) {
    if (x_is_state(zun)) {
        /* equations 1-4 with x as state */
        _x_8 = _ds_position_6;
        _vx_10 = _ds_velocity_7;
        _y_9 = -zun_sqrt_equation(zun, _L_0 * _L_0 - _x_8 * _x_8, "L^2 - x^2");
        _vy_11 = zun_divide_equation(zun, -_x_8 * _vx_10, _y_9, "-x * vx / y");
        _ds_algebraic_12 = _y_9;
    } else {
        /* equations 1-4 with y as state */
        _y_9 = _ds_position_6;
        _vy_11 = _ds_velocity_7;
        _x_8 = _x_side_17 * zun_sqrt_equation(zun, _L_0 * _L_0 - _y_9 * _y_9, "L^2 - y^2");
        _vx_10 = zun_divide_equation(zun, -_y_9 * _vy_11, _x_8, "-y * vy / x");
        _ds_algebraic_12 = _x_8;
    }
    _x_is_state_18 = x_is_state(zun) ? 1.0 : 0.0;
    /* equation 5: lambda, from the twice differentiated constraint */
    const zun_real_t v2 = _vx_10 * _vx_10 + _vy_11 * _vy_11;
    const zun_real_t lambda = zun_divide_equation(zun, v2 - _g_1 * _y_9, _L_0 * _L_0, "L^2");
    /* equations 6, 7: the derivatives of the chosen state and its velocity */
    if (_x_is_state_18 == 1.0) {
        _der_ds_position_4 = _vx_10;
        _der_ds_velocity_5 = -lambda * _x_8;
    } else {
        _der_ds_position_4 = _vy_11;
        _der_ds_velocity_5 = -lambda * _y_9 - _g_1;
    }
    /* equations 8, 9: angle from the downward vertical and energy */
    _phi_13 = std::atan2(_x_8, -_y_9);
    _E_14 = 0.5 * v2 + _g_1 * _y_9;
}

}  // namespace

// [guide:state_set]
int model_add_dynamic_state_sets(zun_t* zun) {
    static const int variables[] = {PENDULUM_VR_X, PENDULUM_VR_Y};
    static const int ds_states[] = {PENDULUM_VR_DS_POSITION};
    static const int ds_algebraics[] = {PENDULUM_VR_DS_ALGEBRAIC};
    return zun_dynamic_state_add_set(zun, 0, 2, 1, variables, ds_states, ds_algebraics,
                                     pendulum_coefficients);
}
// [guide:state_set]

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _L_0 = 1.0;
    _g_1 = 9.81;
    _phi0_2 = 1.55;
    __log_level_3 = 3;
    _ds_velocity_7 = 0.0;
    _vx_10 = 0.0;
    _vy_11 = 0.0;
    _x_side_17 = 1.0;
    _x_is_state_18 = 1;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

/* The model has no dependent parameters or start values. */
int model_init_eval_dependent(zun_t* zun) {
    (void)zun;
    return 0;
}

/* Released at rest at the angle phi0: both velocities are 0, so the velocity state
 * needs no care when the runtime takes its initial choice of states. */
int model_ode_initialize(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _x_8 = _L_0 * std::sin(_phi0_2);
    _y_9 = -_L_0 * std::cos(_phi0_2);
    _x_side_17 = _x_8 >= 0.0 ? 1.0 : -1.0;
    _ds_position_6 = x_is_state(zun) ? _x_8 : _y_9;
    _ds_velocity_7 = 0.0;
    pendulum_equations(zun);
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_ode_derivatives(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    if (zun->atEvent != 0.0) {
        /* The side of x from the values before a switch, while x is still known. */
        _x_side_17 = _x_8 >= 0.0 ? 1.0 : -1.0;
        // [guide:state_update]
        /* A new choice of states: ds.position was set by the switch, ds.velocity
         * takes the velocity of the new state coordinate. */
        if (zun_dynamic_state_update_states(zun, 0) == 1) {
            _ds_velocity_7 = x_is_state(zun) ? _vx_10 : _vy_11;
        }
        // [guide:state_update]
    }
    pendulum_equations(zun);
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
