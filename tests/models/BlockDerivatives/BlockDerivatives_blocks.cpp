/* BlockDerivatives_blocks: the linear and the nonlinear block of the generated test
 * model BlockDerivatives with their directional-derivative functions, and their
 * registration. A derivative function reads the seeds of everything outside its
 * block from the instance's derivative vector. */
#include "BlockDerivatives_model.h"
#include "test_block.h"

namespace {

const int linear_ivs[] = {6, 7};
const double linear_start[] = {0.0, 0.0};
const test_block_desc_t linear_desc = {2, linear_ivs, linear_start, 2, linear_ivs, 0, nullptr};
const int cubic_ivs[] = {8};
const double cubic_start[] = {0.0};
const test_block_desc_t cubic_desc = {1, cubic_ivs, cubic_start, 1, cubic_ivs, 0, nullptr};

int linear_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (test_block_describe(zun, &linear_desc, x, residual, mode)) return 0;
    if (mode == ZUN_BLOCK_LINEAR_MATRIX) {
        residual[0] = 1.0;
        residual[1] = 1.0;
        residual[2] = 1.0;
        residual[3] = _k_0;
        return 0;
    }
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &linear_desc, x);
        residual[0] = _s1_4 - _a_6 - _b_7;
        residual[1] = _s1_4 + (_k_0 - 1.0) * _s2_5 - _a_6 - _k_0 * _b_7;
        return 0;
    }
    return -1;
}

/* d(residual) = dr/d(a, b) * dx + dr/d(s1, s2) * (seeds of s1, s2). */
int linear_dF(zun_t* zun, zun_real_t* x, zun_real_t* dx, zun_real_t* residual, zun_real_t* dRes,
              int mode) {
    (void)residual;
    const zun_real_t ds1 = _dz(4), ds2 = _dz(5);
    switch (mode) {
        case ZUN_BLOCK_READ_IVS:
            x[0] = _a_6, x[1] = _b_7;
            return 0;
        case ZUN_BLOCK_RESIDUALS:
            dRes[0] = ds1 - dx[0] - dx[1];
            dRes[1] = ds1 + (_k_0 - 1.0) * ds2 - dx[0] - _k_0 * dx[1];
            return 0;
        case ZUN_BLOCK_DIR_DER_RHS:
            dRes[0] = -ds1;
            dRes[1] = -(ds1 + (_k_0 - 1.0) * ds2);
            return 0;
        case ZUN_BLOCK_STORE_IVS:
            _dz(6) = dRes[0], _dz(7) = dRes[1];
            return 0;
        default:
            return -1;
    }
}

/* The cubic's residual carries the scale 1e6: simple Newton stops at an absolute
 * residual of 1e-8, which then means w to about 1e-14, so that difference quotients of
 * the derivatives are not drowned by the solver tolerance. */
const zun_real_t cubic_scale = 1e6;

int cubic_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (test_block_describe(zun, &cubic_desc, x, residual, mode)) return 0;
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &cubic_desc, x);
        residual[0] = cubic_scale * (_w_8 * _w_8 * _w_8 + _w_8 - (_a_6 + 2.0 * _b_7));
        return 0;
    }
    return -1;
}

int cubic_dF(zun_t* zun, zun_real_t* x, zun_real_t* dx, zun_real_t* residual, zun_real_t* dRes,
             int mode) {
    (void)residual;
    const zun_real_t dab = _dz(6) + 2.0 * _dz(7);
    switch (mode) {
        case ZUN_BLOCK_READ_IVS:
            x[0] = _w_8;
            return 0;
        case ZUN_BLOCK_RESIDUALS:
            dRes[0] = cubic_scale * ((3.0 * _w_8 * _w_8 + 1.0) * dx[0] - dab);
            return 0;
        case ZUN_BLOCK_DIR_DER_RHS:
            dRes[0] = cubic_scale * dab;
            return 0;
        case ZUN_BLOCK_STORE_IVS:
            _dz(8) = dRes[0];
            return 0;
        default:
            return -1;
    }
}

}  // namespace

int model_add_blocks(zun_t* zun) {
    int ef = zun_dae_add_equation_block(zun, linear_F, linear_dF, nullptr, nullptr, 2, 2, 0, 0, 0,
                                        0, 0, 0, 0, ZUN_PARAMETER_VARIABILITY,
                                        ZUN_PARAMETER_VARIABILITY, ZUN_LINEAR_SOLVER, 0,
                                        "linear_ab", -1);
    if (ef != 0) return ef;
    return zun_dae_add_equation_block(zun, cubic_F, cubic_dF, nullptr, nullptr, 1, 1, 0, 0, 0, 0,
                                      0, 0, 0, ZUN_CONTINUOUS_VARIABILITY,
                                      ZUN_CONTINUOUS_VARIABILITY, ZUN_SIMPLE_NEWTON_SOLVER, 1,
                                      "cubic_w", -1);
}

int model_init_add_blocks(zun_t* zun) {
    (void)zun;
    return 0;
}
