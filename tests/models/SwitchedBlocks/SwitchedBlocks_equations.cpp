/* SwitchedBlocks_equations: start values and equations of the generated test model
 * SwitchedBlocks:
 *   V = V0*sin(2*pi*f*time);
 *   {s, vd, id} from the diode block; u = if off then -1 else 1;
 *   {x1, x2} from the switch-pair block;
 *   der(vC) = (id - vC/R2)/C. */
#include "SwitchedBlocks_model.h"
#include "zun_block_residual.h"
#include "zun_dyn_mem.h"
#include "zun_math.h"

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _V0_0 = 10.0;
    _f_1 = 1.0;
    _R1_2 = 10.0;
    _R2_3 = 1000.0;
    _C_4 = 0.0001;
    _Ron_5 = 1e-05;
    _Goff_6 = 1e-05;
    __log_level_7 = 3;
    _vC_9 = 0.0;
    _s_11 = 0.0;
    _x1_15 = 0.0;
    _x2_16 = 0.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_init_eval_dependent(zun_t* zun) {
    (void)zun;
    return 0;
}

namespace {

int equations(zun_t* zun) {
    /* equation 1: V */
    _V_10 = _V0_0 * zun_sin_equation(zun, 6.283185307179586 * _f_1 * _time, "sin(2*pi*f*time)");
    /* equations 2-4: the diode block */
    if (zun_solve_block_residual(zun->dae_block_residuals[0]) != 0) return -1;
    /* equation 5: u */
    _u_14 = _sw_0_19 == 1.0 ? -1.0 : 1.0;
    /* equations 6-7: the switch-pair block */
    if (zun_solve_block_residual(zun->dae_block_residuals[1]) != 0) return -1;
    /* equation 8: der(vC) */
    _der_vC_8 = zun_divide_equation(
        zun, _id_13 - zun_divide_equation(zun, _vC_9, _R2_3, "vC / R2"), _C_4, "(id - vC/R2) / C");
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

/* One indicator per relation: left side minus right side. */
int model_ode_event_indicators(zun_t* zun, zun_real_t** res) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    (*res)[0] = _s_11 - 0.0;
    (*res)[1] = _x1_15 - 0.0;
    (*res)[2] = _x2_16 - 0.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

/* No time events: the record stays as the runtime cleared it. */
int model_ode_next_time_event(zun_t* zun, zun_time_event_t* next_time_event) {
    (void)zun;
    (void)next_time_event;
    return 0;
}
