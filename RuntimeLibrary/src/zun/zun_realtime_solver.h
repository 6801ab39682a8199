/* zun_realtime_solver: the block solver kind ZUN_REALTIME_SOLVER. A plain Newton
 * iteration with a finite-difference Jacobian and at most 20 iterations per solve:
 * the cost of a solve is bounded, and a solve that does not converge warns and goes
 * on with its last iterate instead of failing. With Broyden updates the Jacobian is
 * evaluated only at the first solve and at events. */
#ifndef ZUN_REALTIME_SOLVER_H
#define ZUN_REALTIME_SOLVER_H

#include "zun_block_solver.h"

typedef struct zun_realtime_solver_t {
    zun_real_t* jacobian;      /* n*n, unfactored, kept for Broyden updates */
    zun_real_t* dx;            /* n, last Newton step (Broyden mode) */
    zun_real_t* df;            /* n, residuals before the step, then their change */
    zun_real_t* factorization; /* n*n, LU factors of the current Jacobian */
    zun_int_t* pivots;         /* n */
    zun_real_t* weights;       /* n, step weights */
    int char_log_length;
    char char_log[9]; /* 'J' Jacobian evaluated, 'B' Broyden update, since the last row */
    zun_int_t nbr_non_convergence;
    zun_int_t nbr_iterations;
    zun_real_t last_wrms;
    zun_int_t last_wrms_id;
    zun_real_t last_jacobian_norm;
    zun_real_t last_jacobian_rcond;
    /* 1 while factorization holds the factors of a Jacobian; a failed factorization
     * clears it, so that the next solve evaluates the Jacobian again instead of
     * solving with broken factors (Broyden mode keeps them between solves). */
    int factorization_valid;
    /* Work of the norm and condition estimate logged above level 3: 4n reals and 4n
     * ints, allocated with the state so that a solve allocates nothing. */
    zun_real_t* lapack_work;
    int* lapack_iwork;
} zun_realtime_solver_t;

typedef enum {
    ZUN_REALTIME_SOLVER_BLOCK_EVALUATION_FAIL = 0,
    ZUN_REALTIME_SOLVER_JACOBIAN_APPROXIMATION_FAIL = 1,
    ZUN_REALTIME_SOLVER_LU_FACTORIZATION_FAIL = 2,
    ZUN_REALTIME_SOLVER_LU_SOLVE_FAIL = 4
} zun_realtime_solver_error_codes_t;

/* Allocates the state for a block of block->n variables; -1 when out of memory. */
int zun_realtime_solver_new(zun_realtime_solver_t** solver_ptr, zun_block_solver_t* block);

/* 0 after the iteration, converged or not; -1 when an evaluation, the Jacobian, the
 * factorization or the linear solve failed (reported as a warning). */
int zun_realtime_solver_solve(zun_block_solver_t* block);

/* Frees the state; block->solver becomes null. */
void zun_realtime_solver_delete(zun_block_solver_t* block);

/* Forward-difference Jacobian at block->x (residuals f there) into jacobian (n*n,
 * column-major); a failing forward step is retried backwards. 0 or -1. */
int zun_realtime_solver_jacobian(zun_block_solver_t* block, zun_real_t* f, zun_real_t* jacobian);

/* Broyden's good update of jacobian for the step -dx that changed the residuals by
 * df (df is overwritten). */
void zun_realtime_solver_broyden_update(zun_real_t* jacobian, zun_real_t* df, zun_real_t* dx,
                                        int N);

/* The update on the state's Jacobian followed by a refactorization; -1 when that
 * fails. */
int zun_realtime_solver_perform_broyden_update(zun_block_solver_t* block, zun_real_t* df,
                                               zun_real_t* dx);

/* The warning for a failure code (zun_realtime_solver_error_codes_t) at iterate x. */
void zun_realtime_solver_error_handling(zun_block_solver_t* block, zun_real_t* x, int return_code);

/* weights[i] = 1 / (|x[i]| tolerance + |nominals[i]| tolerance). */
void zun_realtime_compute_weights(const zun_real_t* x, const zun_real_t* nominals,
                                  zun_real_t* weights, zun_real_t tolerance, int N);

#endif
