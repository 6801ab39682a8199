/* zun_block_jacobian: block Jacobians and directional derivatives through a block
 * whose iteration variables generated derivative code does not solve itself. */
#include "zun_block_residual.h"

int zun_kinsol_solver_evaluate_jacobian(zun_block_residual_t* block, zun_real_t* jacobian) {
    (void)block;
    (void)jacobian;
    return 0;
}

int zun_linear_solver_evaluate_jacobian(zun_block_residual_t* block, zun_real_t* jacobian) {
    (void)block;
    (void)jacobian;
    return 0;
}

int zun_ode_unsolved_block_dir_der(zun_t* zun, zun_block_residual_t* current_block) {
    (void)zun;
    (void)current_block;
    return 0;
}

int zun_block_jacobian_fd(zun_block_residual_t* b, zun_real_t* x, zun_real_t delta_rel,
                          zun_real_t delta_abs) {
    (void)b;
    (void)x;
    (void)delta_rel;
    (void)delta_abs;
    return 0;
}
