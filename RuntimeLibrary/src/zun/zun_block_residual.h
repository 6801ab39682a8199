/* zun_block_residual: the equation-block records of an instance. This is the minimal
 * form that serves models without equation blocks: records are released and a
 * completed integrator step needs nothing from a block. */
#ifndef ZUN_BLOCK_RESIDUAL_H
#define ZUN_BLOCK_RESIDUAL_H

#include "zun.h"

struct zun_block_residual_t {
    int index;
};

/* Frees the block record and everything it owns; null is ignored. Returns 0. */
int zun_delete_block_residual(zun_block_residual_t* block);

/* Lets the block's solver record an accepted step; 0 when nothing is to be done. */
int zun_block_residual_completed_integrator_step(zun_block_residual_t* block);

#endif
