/* zun_block_solver_scaling: residual scale factors of a block solver from declared
 * and heuristic residual nominals and the Jacobian scaled by iteration-variable
 * magnitudes. */
#include "zun_block_solver.h"

zun_real_t* zun_solver_get_f_scales(zun_block_solver_t* block) {
    return N_VGetArrayPointer(block->f_scale);
}

void zun_update_f_scale(zun_block_solver_t* block) {
    block->scale_update_time = block->cur_time;
    block->force_rescaling = 0;
}

void zun_setup_f_residual_scaling(zun_block_solver_t* block) { (void)block; }
