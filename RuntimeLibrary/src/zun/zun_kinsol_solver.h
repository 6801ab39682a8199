/* zun_kinsol_solver: the damped Newton method for nonlinear equation blocks, the
 * solver kind ZUN_KINSOL_SOLVER. KINSOL drives the iteration, line search and
 * convergence tests; the runtime supplies the residual, the Jacobians, a complete
 * linear solver with bound-respecting step limitation, and the logging. Blocks of
 * one variable may go to the Brent method instead (zun_brent_solver). */
#ifndef ZUN_KINSOL_SOLVER_H
#define ZUN_KINSOL_SOLVER_H

#include "zun_block_solver.h"

typedef struct zun_kinsol_solver_t zun_kinsol_solver_t;

/* Creates the state and configures KINSOL. -1 when the KINSOL memory or the record
 * cannot be allocated, else the result of setting the user data (0). */
int zun_kinsol_solver_new(zun_kinsol_solver_t** solver_ptr, zun_block_solver_t* block);
/* Solves the block; 0 when solved, else a KINSOL flag or another non-zero code. */
int zun_kinsol_solver_solve(zun_block_solver_t* block);
/* Frees the state; block->solver becomes null (a null state is ignored). */
void zun_kinsol_solver_delete(zun_block_solver_t* block);
/* Saves the state at a completed integrator step; 0 or the block function's code. */
int zun_kinsol_completed_integrator_step(zun_block_solver_t* block);
/* Restores the saved state at the start of a solve; 0 or the block function's code. */
int zun_kinsol_restore_state(zun_block_solver_t* block);

/* Large blocks that can declare their dependency pattern may take the sparse path
 * (zun_kinsol_sparse): such a block gets no dense J or J_scale at creation; they are
 * allocated only if its first solve chooses the dense path or a sparse Jacobian
 * needs the dense singular handling. */
int zun_kinsol_sparse_defers_dense(int n, int has_pattern_callback);

/* The current Jacobian of a Newton block on the sparse path, compressed by columns
 * (row indices ascending within a column); null when the block's Jacobian is J. */
typedef struct zun_sparse_jacobian_view_t {
    int n;
    const int* colptr;
    const int* rowind;
    const double* values;
} zun_sparse_jacobian_view_t;
const zun_sparse_jacobian_view_t* zun_kinsol_sparse_jacobian(const zun_block_solver_t* block);

#endif
