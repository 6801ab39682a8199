/* HardBlocks_blocks: the three blocks of the generated test model HardBlocks and their
 * registration (Newton kind, continuous variability). */
#include <cfloat>
#include <cmath>

#include "HardBlocks_model.h"
#include "test_block.h"

namespace {

const int singular_ivs[] = {3, 4};
const double singular_start[] = {0.0, 0.0};
const test_block_desc_t singular_desc = {2, singular_ivs, singular_start, 2, singular_ivs, 0,
                                         nullptr};
const int bound_ivs[] = {5, 6};
const double bound_start[] = {0.5, 0.0};
const test_block_desc_t bound_desc = {2, bound_ivs, bound_start, 2, bound_ivs, 0, nullptr};
const int nan_ivs[] = {7, 8};
const double nan_start[] = {100.0, 100.0};
const test_block_desc_t nan_desc = {2, nan_ivs, nan_start, 2, nan_ivs, 0, nullptr};
const int noroot_ivs[] = {10};
const double noroot_start[] = {1.0};
const test_block_desc_t noroot_desc = {1, noroot_ivs, noroot_start, 1, noroot_ivs, 0, nullptr};

int singular_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (test_block_describe(zun, &singular_desc, x, residual, mode)) return 0;
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &singular_desc, x);
        residual[0] = _x_3 * _y_4 - 1.0;
        residual[1] = _x_3 - _y_4;
        return 0;
    }
    return -1;
}

int bound_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (mode == ZUN_BLOCK_MIN_VALUES) { /* a in [0, 1]; c unbounded */
        x[0] = 0.0;
        return 0;
    }
    if (mode == ZUN_BLOCK_MAX_VALUES) {
        x[0] = 1.0;
        return 0;
    }
    if (test_block_describe(zun, &bound_desc, x, residual, mode)) return 0;
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &bound_desc, x);
        residual[0] = _a_5 * _a_5 - 1.0;
        residual[1] = _c_6 - _a_5;
        return 0;
    }
    return -1;
}

int nan_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (mode == ZUN_BLOCK_NOMINAL_VALUES) {
        x[0] = x[1] = 10.0;
        return 0;
    }
    if (test_block_describe(zun, &nan_desc, x, residual, mode)) return 0;
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &nan_desc, x);
        residual[0] = std::sqrt(_u_7) - _g_9; /* NaN for u < 0: no checked sqrt on purpose */
        residual[1] = _v_8 - _u_7;
        return 0;
    }
    return -1;
}

int noroot_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (test_block_describe(zun, &noroot_desc, x, residual, mode)) return 0;
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &noroot_desc, x);
        residual[0] = _w_10 * _w_10 + _time - 4.0;
        return 0;
    }
    return -1;
}

int add(zun_t* zun, zun_block_residual_func_t F, int n, int index, const char* label) {
    return zun_dae_add_equation_block(zun, F, nullptr, nullptr, nullptr, n, n, 0, 0, 0, 0, 0, 0, 0,
                                      ZUN_CONTINUOUS_VARIABILITY, ZUN_CONTINUOUS_VARIABILITY,
                                      ZUN_KINSOL_SOLVER, index, label, -1);
}

}  // namespace

int model_add_blocks(zun_t* zun) {
    int ef = add(zun, singular_F, 2, 0, "singular_block");
    if (ef == 0) ef = add(zun, bound_F, 2, 1, "bound_block");
    if (ef == 0) ef = add(zun, nan_F, 2, 2, "nan_block");
    if (ef == 0) ef = add(zun, noroot_F, 1, 3, "noroot_block");
    return ef;
}

int model_init_add_blocks(zun_t* zun) {
    (void)zun;
    return 0;
}
