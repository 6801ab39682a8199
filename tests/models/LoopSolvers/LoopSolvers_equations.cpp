/* LoopSolvers_equations: start values, equation blocks and equations of the
 * generated test model LoopSolvers:
 *   block 1 (Powell hybrid):  x^2 + y^2 = (2 + sin(time))^2,  x = 2 y
 *   block 2 (real-time):      k m |m| + r m = 1 + 0.5 cos(time),  start m = 0.65
 * The real-time kind keeps its Jacobian through a solve (a chord iteration), so its
 * start value is a good guess, as a model author gives it for such a kind.
 *   der(V) = m
 * Both loops have closed-form solutions, which the tests compare with. */
#include <cmath>

#include "LoopSolvers_model.h"
#include "zun_block_residual.h"
#include "zun_dyn_mem.h"

namespace {

/* The block functions: one mode at a time (zun_block_solver.h). Bounds and nominals
 * are not declared, so those modes leave the prefilled values. */
int block_circle(zun_t* zun, zun_real_t* x, zun_real_t* res, int mode) {
    switch (mode) {
        case ZUN_BLOCK_READ_IVS:
            x[0] = _x_5;
            x[1] = _y_6;
            return 0;
        case ZUN_BLOCK_STORE_IVS:
            _x_5 = x[0];
            _y_6 = x[1];
            return 0;
        case ZUN_BLOCK_RESIDUALS:
        case ZUN_BLOCK_RESIDUALS | ZUN_BLOCK_UPDATE_DISCRETE: {
            _x_5 = x[0];
            _y_6 = x[1];
            const double radius = 2.0 + std::sin(_time);
            res[0] = _x_5 * _x_5 + _y_6 * _y_6 - radius * radius;
            res[1] = _x_5 - 2.0 * _y_6;
            return 0;
        }
        case ZUN_BLOCK_START_VALUES:
            x[0] = 1.0;
            x[1] = 1.0;
            return 0;
        case ZUN_BLOCK_IV_VREFS:
            x[0] = 5;
            x[1] = 6;
            return 0;
        case ZUN_BLOCK_START_SET_FLAGS:
            x[0] = 1.0;
            x[1] = 1.0;
            return 0;
        default:
            return 0;
    }
}

int block_pipe(zun_t* zun, zun_real_t* x, zun_real_t* res, int mode) {
    switch (mode) {
        case ZUN_BLOCK_READ_IVS:
            x[0] = _m_7;
            return 0;
        case ZUN_BLOCK_STORE_IVS:
            _m_7 = x[0];
            return 0;
        case ZUN_BLOCK_RESIDUALS:
        case ZUN_BLOCK_RESIDUALS | ZUN_BLOCK_UPDATE_DISCRETE:
            _m_7 = x[0];
            res[0] = _k_0 * _m_7 * std::fabs(_m_7) + _r_1 * _m_7 - (1.0 + 0.5 * std::cos(_time));
            return 0;
        case ZUN_BLOCK_START_VALUES:
            x[0] = 0.65;
            return 0;
        case ZUN_BLOCK_IV_VREFS:
            x[0] = 7;
            return 0;
        case ZUN_BLOCK_START_SET_FLAGS:
            x[0] = 1.0;
            return 0;
        default:
            return 0;
    }
}

int evaluate(zun_t* zun) {
    /* equations 1, 2: block 1 */
    int rc = zun_solve_block_residual(zun->dae_block_residuals[0]);
    if (rc != 0) return rc;
    /* equation 3: block 2 */
    rc = zun_solve_block_residual(zun->dae_block_residuals[1]);
    if (rc != 0) return rc;
    /* equation 4: der(V) */
    _der_V_3 = _m_7;
    return 0;
}

}  // namespace

int model_add_blocks(zun_t* zun) {
    int rc =
        zun_dae_add_equation_block(zun, block_circle, nullptr, nullptr, nullptr, 2, 0, 0, 0, 0, 0,
                                   0, 0, 0, ZUN_CONTINUOUS_VARIABILITY, ZUN_CONTINUOUS_VARIABILITY,
                                   ZUN_MINPACK_SOLVER, 0, "LoopSolvers.circle", -1);
    if (rc != 0) return rc;
    rc = zun_dae_add_equation_block(zun, block_pipe, nullptr, nullptr, nullptr, 1, 0, 0, 0, 0, 0, 0,
                                    0, 0, ZUN_CONTINUOUS_VARIABILITY, ZUN_CONTINUOUS_VARIABILITY,
                                    ZUN_REALTIME_SOLVER, 1, "LoopSolvers.pipe", -1);
    return rc;
}

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _k_0 = 2.0;
    _r_1 = 1.0;
    __log_level_2 = 3;
    _V_4 = 0.0;
    _x_5 = 1.0;
    _y_6 = 1.0;
    _m_7 = 0.65;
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
    const int rc = evaluate(zun);
    zun_dynamic_function_free(&dyn_mem);
    return rc;
}

int model_ode_derivatives(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    const int rc = evaluate(zun);
    zun_dynamic_function_free(&dyn_mem);
    return rc;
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
