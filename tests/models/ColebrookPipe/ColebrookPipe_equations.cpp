/* ColebrookPipe_equations: initial and continuous-time equations of the generated
 * test model ColebrookPipe:
 *   Q = Q_mean + Q_amp * sin(2 pi time / period);  Re = 4 rho Q / (pi D mu);
 *   block "friction" (ColebrookPipe_blocks.cpp) gives f;
 *   dp = f (L / D) rho v^2 / 2 with v = 4 Q / (pi D^2);  H = h + dp / (rho g);
 *   der(h) = Q / A;  der(E) = rho g Q H.
 * No relations and no time events. */
#include "ColebrookPipe_model.h"
#include "zun_block_residual.h"
#include "zun_dyn_mem.h"
#include "zun_math.h"

/* The model has no dependent parameters or start values. */
int model_init_eval_dependent(zun_t* zun) {
    (void)zun;
    return 0;
}

namespace {

constexpr zun_real_t pi = 3.141592653589793;

int colebrook_pipe_equations(zun_t* zun, zun_block_residual_t* friction) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    /* equation 1: Q */
    _Q_53 =
        _Q_mean_6 +
        _Q_amp_7 * zun_sin_equation(
                       zun, 2.0 * pi * zun_divide_equation(zun, _time, _period_8, "time / period"),
                       "sin(2 * pi * time / period)");
    /* equation 2: Re */
    _Re_54 = zun_divide_equation(zun, 4.0 * _rho_3 * _Q_53, pi * _D_0 * _mu_4,
                                 "4 * rho * Q / (pi * D * mu)");
    /* equation 3: block friction (f) */
    if (zun_solve_block_residual(friction) != 0) {
        zun_dynamic_function_free(&dyn_mem);
        return 1;
    }
    /* equation 4: dp */
    const zun_real_t v =
        zun_divide_equation(zun, 4.0 * _Q_53, pi * _D_0 * _D_0, "4 * Q / (pi * D ^ 2)");
    _dp_56 = _f_55 * zun_divide_equation(zun, _L_1, _D_0, "L / D") * _rho_3 * v * v / 2.0;
    /* equation 5: H */
    _H_57 = _h_51 + zun_divide_equation(zun, _dp_56, _rho_3 * _g_5, "dp / (rho * g)");
    /* equation 6: der(h) */
    _der_h_49 = zun_divide_equation(zun, _Q_53, _A_9, "Q / A");
    /* equation 7: der(E) */
    _der_E_50 = _rho_3 * _g_5 * _Q_53 * _H_57;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

}  // namespace

int model_ode_initialize(zun_t* zun) {
    return colebrook_pipe_equations(zun, zun->dae_init_block_residuals[0]);
}

int model_ode_derivatives(zun_t* zun) {
    return colebrook_pipe_equations(zun, zun->dae_block_residuals[0]);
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
