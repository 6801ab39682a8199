/* ColebrookPipe_equations: start values and equations of the generated test model
 * ColebrookPipe:
 *   v = v0*(1 + 0.5*sin(time)); Re = rho*v*D/mu; {f} from the block;
 *   dp = f*L/D*rho*v^2/2; der(E) = dp*v*pi*D^2/4. */
#include "ColebrookPipe_model.h"
#include "zun_block_residual.h"
#include "zun_dyn_mem.h"
#include "zun_math.h"

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _D_0 = 0.1;
    _roughness_1 = 1e-4;
    _L_2 = 100.0;
    _rho_3 = 1000.0;
    _mu_4 = 1e-3;
    _v0_5 = 2.0;
    __log_level_6 = 3;
    __use_Brent_in_1d_7 = 1;
    _E_9 = 0.0;
    _f_12 = 0.02;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_init_eval_dependent(zun_t* zun) {
    (void)zun;
    return 0;
}

namespace {

int equations(zun_t* zun) {
    _v_10 = _v0_5 * (1.0 + 0.5 * zun_sin_equation(zun, _time, "sin(time)"));
    _Re_11 = _rho_3 * _v_10 * _D_0 / _mu_4;
    if (zun_solve_block_residual(zun->dae_block_residuals[0]) != 0) return -1;
    _dp_13 = _f_12 * _L_2 / _D_0 * _rho_3 * _v_10 * _v_10 / 2.0;
    _der_E_8 = _dp_13 * _v_10 * 3.141592653589793 * _D_0 * _D_0 / 4.0;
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
