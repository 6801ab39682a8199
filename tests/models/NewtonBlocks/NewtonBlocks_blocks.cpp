/* NewtonBlocks_blocks: the three nonlinear blocks of the generated test model
 * NewtonBlocks and their registration (simple Newton, continuous variability). */
#include "NewtonBlocks_model.h"
#include "test_block.h"
#include "zun_math.h"

namespace {

// [guide:description]
const int circle_ivs[] = {9, 10};
// The system has two mirrored solutions, x1 = r / sqrt(1 + m^2) and its negative; the start lies
// on the positive side.
const double circle_start[] = {1.0, 1.0};
const test_block_desc_t circle_desc = {2, circle_ivs, circle_start, 2, circle_ivs, 0, nullptr};
// [guide:description]
const int root_ivs[] = {11};
const double root_start[] = {1.0};
const test_block_desc_t root_desc = {1, root_ivs, root_start, 1, root_ivs, 0, nullptr};
const int clamp_ivs[] = {12};
// Zero lies inside (-1, 1), where the clamp has slope 1. Beyond those limits the residual is flat
// and gives Newton no direction.
const double clamp_start[] = {0.0};
const test_block_desc_t clamp_desc = {1, clamp_ivs, clamp_start, 1, clamp_ivs, 0, nullptr};

// [guide:block_function]
int circle_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (test_block_describe(zun, &circle_desc, x, residual, mode)) return 0;
    if (mode & ZUN_BLOCK_RESIDUALS) {
        // The residuals read z, not x, so the trial point is stored first; an evaluation with the
        // ZUN_BLOCK_UPDATE_DISCRETE bit keeps what z holds.
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &circle_desc, x);
        // With r = 5 and m = 0.75 both residuals vanish at x1 = 4, x2 = 3: 16 + 9 - 25 = 0 and 3 -
        // 0.75 * 4 = 0.
        residual[0] = _x1_9 * _x1_9 + _x2_10 * _x2_10 - _r_8 * _r_8;
        residual[1] = _x2_10 - _m_0 * _x1_9;
        return 0;
    }
    return -1;
}
// [guide:block_function]

int root_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (test_block_describe(zun, &root_desc, x, residual, mode)) return 0;
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &root_desc, x);
        // For p = -4 the roots are 2 and -2, and a full Newton step from the start 1 goes to 2.5.
        // For p > 0 there is no real root.
        residual[0] = _y_11 * _y_11 + _p_13;
        return 0;
    }
    return -1;
}

int clamp_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (test_block_describe(zun, &clamp_desc, x, residual, mode)) return 0;
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &clamp_desc, x);
        /* noEvent(min(max(w, -1), 1)) */
        residual[0] = zun_min(zun_max(_w_12, -1.0), 1.0) - _target_14;
        return 0;
    }
    return -1;
}

}  // namespace

// [guide:registration]
int model_add_blocks(zun_t* zun) {
    // None of the three blocks passes a Jacobian function. The indices 0, 1 and 2 follow the order
    // of registration, and the first failure ends it with that code.
    int ef = zun_dae_add_equation_block(zun, circle_F, nullptr, nullptr, nullptr, 2, 2, 0, 0, 0,
                                        0, 0, 0, 0, ZUN_CONTINUOUS_VARIABILITY,
                                        ZUN_CONTINUOUS_VARIABILITY, ZUN_SIMPLE_NEWTON_SOLVER, 0,
                                        "circle_block", -1);
    if (ef != 0) return ef;
    ef = zun_dae_add_equation_block(zun, root_F, nullptr, nullptr, nullptr, 1, 1, 0, 0, 0, 0, 0,
                                    0, 0, ZUN_CONTINUOUS_VARIABILITY, ZUN_CONTINUOUS_VARIABILITY,
                                    ZUN_SIMPLE_NEWTON_SOLVER, 1, "root_block", -1);
    if (ef != 0) return ef;
    return zun_dae_add_equation_block(zun, clamp_F, nullptr, nullptr, nullptr, 1, 1, 0, 0, 0, 0, 0,
                                      0, 0, ZUN_CONTINUOUS_VARIABILITY, ZUN_CONTINUOUS_VARIABILITY,
                                      ZUN_SIMPLE_NEWTON_SOLVER, 2, "clamp_block", -1);
}
// [guide:registration]

int model_init_add_blocks(zun_t* zun) {
    (void)zun;
    return 0;
}
