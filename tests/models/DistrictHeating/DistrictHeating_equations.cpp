/* DistrictHeating_equations: start values and equations of the generated test model
 * DistrictHeating:
 *   H0 = Hmax*(0.75 + 0.25*sin(2*pi*time/period)); {p_1..p_N} from the block;
 *   q_plant = q(H0 - p_1) of pipe 1; p_end = p_N; der(E) = q_plant. */
#include <cmath>

#include "DistrictHeating_model.h"
#include "zun_block_residual.h"
#include "zun_dyn_mem.h"
#include "zun_math.h"

double district_heating_k(int i) { return 2.0 / DH_N * (1.0 + 0.5 * std::sin(i)); }

double district_heating_c(int i) { return 1.0 / DH_N * (1.0 + 0.3 * std::cos(i)); }

double district_heating_flow(double dp, double k) {
    return dp / std::sqrt(k * (std::fabs(dp) + 0.01));
}

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _Hmax_0 = 100.0;
    _period_1 = 100.0;
    _scale_2 = 1.0;
    __log_level_3 = 3;
    __block_solver_experimental_mode_4 = 0;
    __nle_jacobian_calculation_mode_5 = 0;
    _E_7 = 0.0;
    for (int i = 1; i <= DH_N; ++i) _p(i) = 100.0 * (1.0 - 0.5 * i / DH_N);
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_init_eval_dependent(zun_t* zun) {
    (void)zun;
    return 0;
}

namespace {

int equations(zun_t* zun) {
    _H0_8 = _Hmax_0 *
            (0.75 + 0.25 * zun_sin_equation(zun, 6.283185307179586 * _time / _period_1,
                                            "sin(2*pi*time/period)"));
    if (zun_solve_block_residual(zun->dae_block_residuals[0]) != 0) return -1;
    _q_plant_9 = district_heating_flow(_H0_8 - _p(1), district_heating_k(1));
    _p_end_10 = _p(DH_N);
    _der_E_6 = _q_plant_9;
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
