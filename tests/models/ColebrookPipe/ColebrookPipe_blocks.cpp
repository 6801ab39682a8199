/* ColebrookPipe_blocks: the equation block "friction" of the generated test model
 * ColebrookPipe, one iteration variable f in [0.005, 0.1]:
 *   0 = 1 / sqrt(f) + 2 log10(roughness / (3.7 D) + 2.51 / (Re sqrt(f)))
 * (the Colebrook-White equation), and its registration. With _use_Brent_in_1d the
 * Newton solver hands it to the Brent method. */
#include "ColebrookPipe_model.h"
#include "zun_block_residual.h"
#include "zun_math.h"

namespace {

void friction_residual(zun_t* zun, zun_real_t* residual) {
    const zun_real_t root_f = zun_sqrt_equation(zun, _f_55, "sqrt(f)");
    residual[0] =
        zun_divide_equation(zun, 1.0, root_f, "1 / sqrt(f)") +
        2.0 * zun_log10_equation(
                  zun,
                  zun_divide_equation(zun, _roughness_2, 3.7 * _D_0, "roughness / (3.7 * D)") +
                      zun_divide_equation(zun, 2.51, _Re_54 * root_f, "2.51 / (Re * sqrt(f))"),
                  "log10(roughness / (3.7 * D) + 2.51 / (Re * sqrt(f)))");
}

/* The block function of "friction" (modes of zun_block_solver.h). */
int colebrook_pipe_friction(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    switch (mode) {
        case ZUN_BLOCK_READ_IVS:
            x[0] = _f_55;
            return 0;
        case ZUN_BLOCK_STORE_IVS:
            _f_55 = x[0];
            return 0;
        case ZUN_BLOCK_RESIDUALS:
            _f_55 = x[0];
            friction_residual(zun, residual);
            return 0;
        case ZUN_BLOCK_UPDATE_DISCRETE | ZUN_BLOCK_RESIDUALS:
            friction_residual(zun, residual);
            return 0;
        case ZUN_BLOCK_MIN_VALUES:
            x[0] = 0.005;
            return 0;
        case ZUN_BLOCK_MAX_VALUES:
            x[0] = 0.1;
            return 0;
        case ZUN_BLOCK_NOMINAL_VALUES:
        case ZUN_BLOCK_START_VALUES:
            x[0] = 0.02;
            return 0;
        case ZUN_BLOCK_START_SET_FLAGS:
            x[0] = 1.0;
            return 0;
        case ZUN_BLOCK_IV_VREFS:
        case ZUN_BLOCK_SR_VREFS:
            x[0] = _f_55_vref;
            return 0;
        default:
            /* Nothing declared: no residual nominals, switches or discrete variables. */
            return 0;
    }
}

}  // namespace

/* Registered once per array: the DAE block and the same block for initialization. */
int model_add_blocks(zun_t* zun) {
    return zun_dae_add_equation_block(zun, colebrook_pipe_friction, nullptr, nullptr, nullptr, 1, 1,
                                      0, 0, 0, 0, 0, 0, 0, ZUN_CONTINUOUS_VARIABILITY,
                                      ZUN_CONTINUOUS_VARIABILITY, ZUN_KINSOL_SOLVER, 0, "friction",
                                      -1);
}

int model_init_add_blocks(zun_t* zun) {
    return zun_dae_init_add_equation_block(zun, colebrook_pipe_friction, nullptr, nullptr, nullptr,
                                           1, 1, 0, 0, 0, 0, 0, 0, 0, ZUN_CONTINUOUS_VARIABILITY,
                                           ZUN_CONTINUOUS_VARIABILITY, ZUN_KINSOL_SOLVER, 0,
                                           "friction", -1);
}
