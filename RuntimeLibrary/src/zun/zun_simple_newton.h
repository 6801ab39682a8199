/* zun_simple_newton: the solver kind ZUN_SIMPLE_NEWTON_SOLVER, an undamped Newton
 * iteration with a forward-difference Jacobian of fixed increment: no bounds, no
 * scaling, no logging, no state of its own (it works in the block solver's x, res,
 * jac and ipiv). */
#ifndef ZUN_SIMPLE_NEWTON_H
#define ZUN_SIMPLE_NEWTON_H

#include "zun_block_solver.h"

/* 0 when the Euclidean residual norm falls below 1e-8; -1 after 101 Newton steps
 * without that, at a failed evaluation, at an exactly singular Jacobian, or as soon
 * as the residual norm or the iterate is not finite. The model holds the last
 * iterate. */
int zun_simple_newton_solve(zun_block_solver_t* block);

/* Forward differences with increment 1e-4 around block->x into block->jac; block->res
 * holds the residuals at x on entry. Returns 0, or -1 when an evaluation failed. */
int zun_simple_newton_jac(zun_block_solver_t* block);

/* Nothing to free. */
void zun_simple_newton_delete(zun_block_solver_t* block);

#endif
