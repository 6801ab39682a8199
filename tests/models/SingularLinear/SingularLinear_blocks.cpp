/* SingularLinear_blocks: the linear block of the generated test model SingularLinear
 * (iteration variables x1, x2; its matrix follows c, so it is factorized at every
 * solve) and its registration. */
#include "SingularLinear_model.h"
#include "test_block.h"

namespace {

const int ivs[] = {9, 10};
const double start[] = {0.0, 0.0};
const test_block_desc_t desc = {2, ivs, start, 2, ivs, 0, nullptr};

int block_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (test_block_describe(zun, &desc, x, residual, mode)) return 0;
    if (mode == ZUN_BLOCK_LINEAR_MATRIX) {
        residual[0] = 1.0;
        residual[1] = 1.0;
        residual[2] = 1.0;
        residual[3] = _c_8;
        return 0;
    }
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &desc, x);
        residual[0] = _u_7 - _x1_9 - _x2_10;
        residual[1] = _q_2 * _u_7 - _x1_9 - _c_8 * _x2_10;
        return 0;
    }
    return -1;
}

}  // namespace

int model_add_blocks(zun_t* zun) {
    return zun_dae_add_equation_block(zun, block_F, nullptr, nullptr, nullptr, 2, 2, 0, 0, 0, 0, 0,
                                      0, 0, ZUN_CONTINUOUS_VARIABILITY, ZUN_CONTINUOUS_VARIABILITY,
                                      ZUN_LINEAR_SOLVER, 0, "singular_block", -1);
}

int model_init_add_blocks(zun_t* zun) {
    (void)zun;
    return 0;
}
