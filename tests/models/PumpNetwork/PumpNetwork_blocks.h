/* PumpNetwork_blocks: the equation block "pipes" of the generated test model
 * PumpNetwork and its registration. */
#ifndef PUMPNETWORK_BLOCKS_H
#define PUMPNETWORK_BLOCKS_H

#include "zun.h"

/* The pump's head at flow q and the current speed: s^2 H0 - k_p q |q|. */
zun_real_t pump_network_head(zun_t* zun, zun_real_t q);

/* The block function of "pipes" (modes of zun_block_solver.h). */
int pump_network_pipes(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode);

#endif
