/* SteadyStart_blocks: the initialization blocks of the generated test model
 * SteadyStart and their registration: block 0 solves der(x1) = der(x2) = 0 for the
 * states x1, x2 (linear, parameter variability), block 1 solves der(y) = 0 for y
 * (simple Newton). */
#include "SteadyStart_model.h"
#include "test_block.h"

namespace {

// z indices of x1 and x2; the unknowns, matrix columns and start values follow this order.
const int linear_ivs[] = {12, 13};
const double linear_start[] = {0.0, 0.0};
const test_block_desc_t linear_desc = {2, linear_ivs, linear_start, 2, linear_ivs, 0, nullptr};
const int cubic_ivs[] = {14};
const double cubic_start[] = {1.0};
const test_block_desc_t cubic_desc = {1, cubic_ivs, cubic_start, 1, cubic_ivs, 0, nullptr};

int linear_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (test_block_describe(zun, &linear_desc, x, residual, mode)) return 0;
    if (mode == ZUN_BLOCK_LINEAR_MATRIX) {
        // Stored column by column: entry 1 is row 2, column 1. The matrix A belongs to A x = b,
        // while the residuals below are b - A x, so a sign changed in one place must change in the
        // other. With the model's values, 2 x1 - x2 = 1 and -x1 + 3 x2 = 3 give x1 = 1.2 and x2 =
        // 1.4.
        residual[0] = _a11_0;
        residual[1] = -_a21_2;
        residual[2] = -_a12_1;
        residual[3] = _a22_3;
        return 0;
    }
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &linear_desc, x);
        // These are the right sides of der(x1) and der(x2) in derivatives(), repeated here; if the
        // two differ, the model no longer starts in steady state.
        residual[0] = -_a11_0 * _x1_12 + _a12_1 * _x2_13 + _b1_4 * _u_6;
        residual[1] = _a21_2 * _x1_12 - _a22_3 * _x2_13 + _b2_5 * _u_6;
        return 0;
    }
    return -1;
}

int cubic_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (test_block_describe(zun, &cubic_desc, x, residual, mode)) return 0;
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &cubic_desc, x);
        // With k = 8 the root is y = 2. The slope -3 y^2 is zero at y = 0, so the start value 1.0
        // matters: a Newton step from 0 would have no slope to divide by.
        residual[0] = _k_7 - _y_14 * _y_14 * _y_14;
        return 0;
    }
    return -1;
}

}  // namespace

// After initialization the derivatives are explicit in the states, so there is nothing to solve.
int model_add_blocks(zun_t* zun) {
    (void)zun;
    return 0;
}

int model_init_add_blocks(zun_t* zun) {
    // Registration order matters: model_ode_initialize solves this block as element 0 and the
    // cubic one as element 1. The matrix and right side use only values set once at the start,
    // which fits the parameter variability.
    int ef = zun_dae_init_add_equation_block(zun, linear_F, nullptr, nullptr, nullptr, 2, 2, 0, 0,
                                             0, 0, 0, 0, 0, ZUN_PARAMETER_VARIABILITY,
                                             ZUN_PARAMETER_VARIABILITY, ZUN_LINEAR_SOLVER, 0,
                                             "steady_linear", -1);
    if (ef != 0) return ef;
    return zun_dae_init_add_equation_block(zun, cubic_F, nullptr, nullptr, nullptr, 1, 1, 0, 0, 0,
                                           0, 0, 0, 0, ZUN_CONTINUOUS_VARIABILITY,
                                           ZUN_CONTINUOUS_VARIABILITY, ZUN_SIMPLE_NEWTON_SOLVER, 1,
                                           "steady_cubic", -1);
}
