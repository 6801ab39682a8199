/* PumpPipes_blocks: the flow block of the generated test model PumpPipes and its
 * registration (Newton kind, continuous variability). Bounds and nominals of the
 * four unknowns are declared: flows in [0, 1] (check valves), head in [0, 100]. */
#include <cmath>

#include "PumpPipes_model.h"
#include "test_block.h"

namespace {

// z indices of q1, q2, q3 and H. This order also fixes the meaning of x[0] to x[3] in the bounds
// and nominals below.
const int flow_ivs[] = {16, 17, 18, 19};
const double flow_start[] = {0.1, 0.1, 0.1, 5.0};
const test_block_desc_t flow_desc = {4, flow_ivs, flow_start, 4, flow_ivs, 0, nullptr};

// Bounds and nominals are answered before test_block_describe is asked; a mode that no branch
// handles returns -1.
int flow_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (mode == ZUN_BLOCK_MIN_VALUES) {
        for (int i = 0; i < 4; ++i) x[i] = 0.0;
        return 0;
    }
    if (mode == ZUN_BLOCK_MAX_VALUES) {
        x[0] = x[1] = x[2] = 1.0;
        x[3] = 100.0;
        return 0;
    }
    if (mode == ZUN_BLOCK_NOMINAL_VALUES) {
        x[0] = x[1] = x[2] = 0.1;
        x[3] = 10.0;
        return 0;
    }
    if (test_block_describe(zun, &flow_desc, x, residual, mode)) return 0;
    if (mode & ZUN_BLOCK_RESIDUALS) {
        // With the discrete update flag set, x is not stored and the residuals use the values
        // already in z.
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &flow_desc, x);
        const double Q = _q1_16 + _q2_17 + _q3_18;
        // Q * Q needs no sign handling because the flows are bounded below by zero. At the start
        // values Q = 0.3 and H0 = 6, so the residual is 5 - (6 - 4.5) = 3.5.
        residual[0] = _H_19 - (_H0_15 - _kp_0 * Q * Q);
        // The fmax closes the valve without a switch: for a negative head difference only q = 0
        // solves the equation. The leakage term keeps the slope at q = 0 at c_leak instead of
        // zero.
        residual[1] = _k1_1 * _q1_16 * std::fabs(_q1_16) + _c_leak_4 * _q1_16 -
                      std::fmax(_H_19 - _h_14 - _z1_5, 0.0);
        residual[2] = _k2_2 * _q2_17 * std::fabs(_q2_17) + _c_leak_4 * _q2_17 -
                      std::fmax(_H_19 - _h_14 - _z2_6, 0.0);
        residual[3] = _k3_3 * _q3_18 * std::fabs(_q3_18) + _c_leak_4 * _q3_18 -
                      std::fmax(_H_19 - _h_14 - _z3_7, 0.0);
        return 0;
    }
    return -1;
}

}  // namespace

int model_add_blocks(zun_t* zun) {
    return zun_dae_add_equation_block(zun, flow_F, nullptr, nullptr, nullptr, 4, 4, 0, 0, 0, 0, 0,
                                      0, 0, ZUN_CONTINUOUS_VARIABILITY, ZUN_CONTINUOUS_VARIABILITY,
                                      ZUN_KINSOL_SOLVER, 0, "flow_block", -1);
}

// No separate initialization block is needed: model_ode_initialize solves the block registered
// above.
int model_init_add_blocks(zun_t* zun) {
    (void)zun;
    return 0;
}
