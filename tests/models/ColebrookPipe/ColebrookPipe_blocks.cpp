/* ColebrookPipe_blocks: the friction-factor block of the generated test model
 * ColebrookPipe and its registration (Newton kind, which hands a one-variable block
 * to the Brent method; continuous variability). */
#include <cfloat>
#include <cmath>

#include "ColebrookPipe_model.h"
#include "test_block.h"

namespace {

const int friction_ivs[] = {12};
const double friction_start[] = {0.02};
const test_block_desc_t friction_desc = {1, friction_ivs, friction_start, 1, friction_ivs, 0,
                                         nullptr};

int friction_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (mode == ZUN_BLOCK_MIN_VALUES) { /* f > 0: the friction factor's declared minimum */
        x[0] = 1e-6;
        return 0;
    }
    if (mode == ZUN_BLOCK_MAX_VALUES) {
        x[0] = 1.0;
        return 0;
    }
    if (mode == ZUN_BLOCK_NOMINAL_VALUES) {
        x[0] = 0.02;
        return 0;
    }
    if (test_block_describe(zun, &friction_desc, x, residual, mode)) return 0;
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &friction_desc, x);
        const double s = std::sqrt(_f_12);
        residual[0] = 1.0 / s + 2.0 * std::log10(_roughness_1 / (3.7 * _D_0) + 2.51 / (_Re_11 * s));
        return 0;
    }
    return -1;
}

}  // namespace

int model_add_blocks(zun_t* zun) {
    return zun_dae_add_equation_block(zun, friction_F, nullptr, nullptr, nullptr, 1, 1, 0, 0, 0, 0,
                                      0, 0, 0, ZUN_CONTINUOUS_VARIABILITY,
                                      ZUN_CONTINUOUS_VARIABILITY, ZUN_KINSOL_SOLVER, 0,
                                      "friction_block", -1);
}

int model_init_add_blocks(zun_t* zun) {
    (void)zun;
    return 0;
}
