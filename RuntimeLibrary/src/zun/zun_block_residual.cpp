/* zun_block_residual: release of equation-block records and their completed-step
 * hook, for models without equation blocks. */
#include "zun_block_residual.h"

#include <cstdlib>

int zun_delete_block_residual(zun_block_residual_t* block) {
    free(block);
    return 0;
}

int zun_block_residual_completed_integrator_step(zun_block_residual_t* block) {
    (void)block;
    return 0;
}
