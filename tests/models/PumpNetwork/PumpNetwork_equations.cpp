/* PumpNetwork_equations: initial and continuous-time equations, event indicators and
 * (absent) time events of the generated test model PumpNetwork:
 *   s = s_mean + s_amp * sin(2 pi time / period);
 *   block "pipes" (PumpNetwork_blocks.cpp) gives Q_p, Q[1..3] and H;
 *   Q_out = C_d * sqrt(h); der(h) = (Q[1] + Q[2] + Q[3] - Q_out) / A; der(V) = Q_p.
 * The check-valve relations H - h - c[i] > 0 are decided inside the block; their
 * indicators let the importer find the instants a valve opens or closes. */
#include "PumpNetwork_blocks.h"
#include "PumpNetwork_model.h"
#include "zun_block_residual.h"
#include "zun_dyn_mem.h"
#include "zun_math.h"

/* The model has no dependent parameters or start values. */
int model_init_eval_dependent(zun_t* zun) {
    (void)zun;
    return 0;
}

namespace {

/* The equations after the block: the pump head of the solved pump flow, the drain
 * and the derivatives. */
void pump_network_outputs(zun_t* zun) {
    /* equation 3: H (torn from the block: the head curve at the solved Q_p) */
    _H_61 = pump_network_head(zun, _Q_p_57);
    /* equation 4: Q_out */
    _Q_out_63 = _C_d_9 * zun_sqrt_equation(zun, _h_55, "sqrt(h)");
    /* equation 5: der(h) */
    _der_h_53 = zun_divide_equation(zun, _Q_1_58 + _Q_2_59 + _Q_3_60 - _Q_out_63, _A_8,
                                    "(Q[1] + Q[2] + Q[3] - Q_out) / A");
    /* equation 6: der(V) */
    _der_V_54 = _Q_p_57;
}

int pump_network_equations(zun_t* zun, zun_block_residual_t* pipes) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    /* equation 1: s */
    _s_62 =
        _s_mean_10 +
        _s_amp_11 * zun_sin_equation(zun,
                                     6.283185307179586 * zun_divide_equation(zun, _time, _period_12,
                                                                             "time / period"),
                                     "sin(2 * pi * time / period)");
    /* equation 2: block pipes (Q_p, Q[1], Q[2], Q[3]) */
    if (zun_solve_block_residual(pipes) != 0) {
        zun_dynamic_function_free(&dyn_mem);
        return 1;
    }
    pump_network_outputs(zun);
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

}  // namespace

int model_ode_initialize(zun_t* zun) {
    return pump_network_equations(zun, zun->dae_init_block_residuals[0]);
}

int model_ode_derivatives(zun_t* zun) {
    return pump_network_equations(zun, zun->dae_block_residuals[0]);
}

/* One indicator per relation: left side minus right side. */
int model_ode_event_indicators(zun_t* zun, zun_real_t** res) {
    (*res)[0] = _H_61 - _h_55 - _c_1_5;
    (*res)[1] = _H_61 - _h_55 - _c_2_6;
    (*res)[2] = _H_61 - _h_55 - _c_3_7;
    return 0;
}

/* No time events: the record stays as the runtime cleared it. */
int model_ode_next_time_event(zun_t* zun, zun_time_event_t* next_time_event) {
    (void)zun;
    (void)next_time_event;
    return 0;
}
