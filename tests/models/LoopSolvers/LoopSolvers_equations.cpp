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
#include "test_block.h"
#include "zun_dyn_mem.h"

namespace {

const int circle_ivs[] = {5, 6};
const double circle_start[] = {1.0, 1.0};
const test_block_desc_t circle_desc = {2, circle_ivs, circle_start, 2, circle_ivs, 0, nullptr};
const int pipe_ivs[] = {7};
const double pipe_start[] = {0.65};
const test_block_desc_t pipe_desc = {1, pipe_ivs, pipe_start, 1, pipe_ivs, 0, nullptr};

int circle_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (test_block_describe(zun, &circle_desc, x, residual, mode)) return 0;
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &circle_desc, x);
        const double radius = 2.0 + std::sin(_time);
        residual[0] = _x_5 * _x_5 + _y_6 * _y_6 - radius * radius;
        residual[1] = _x_5 - 2.0 * _y_6;
        return 0;
    }
    return -1;
}

int pipe_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (test_block_describe(zun, &pipe_desc, x, residual, mode)) return 0;
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &pipe_desc, x);
        residual[0] = _k_0 * _m_7 * std::fabs(_m_7) + _r_1 * _m_7 - (1.0 + 0.5 * std::cos(_time));
        return 0;
    }
    return -1;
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
        zun_dae_add_equation_block(zun, circle_F, nullptr, nullptr, nullptr, 2, 2, 0, 0, 0, 0, 0, 0,
                                   0, ZUN_CONTINUOUS_VARIABILITY, ZUN_CONTINUOUS_VARIABILITY,
                                   ZUN_MINPACK_SOLVER, 0, "LoopSolvers.circle", -1);
    if (rc != 0) return rc;
    return zun_dae_add_equation_block(zun, pipe_F, nullptr, nullptr, nullptr, 1, 1, 0, 0, 0, 0, 0,
                                      0, 0, ZUN_CONTINUOUS_VARIABILITY, ZUN_CONTINUOUS_VARIABILITY,
                                      ZUN_REALTIME_SOLVER, 1, "LoopSolvers.pipe", -1);
}

int model_init_add_blocks(zun_t* zun) {
    (void)zun;
    return 0;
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
