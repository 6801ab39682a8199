/* zun_linear_solver: the solver kind ZUN_LINEAR_SOLVER for blocks that are linear in
 * their iteration variables. Dense LU of the coefficient matrix with a minimum-norm
 * least-squares fallback (active variables held) when it is singular; torn blocks get
 * their matrix from the sparse Schur complement of zun_linear_solver_sparse. */
#ifndef ZUN_LINEAR_SOLVER_H
#define ZUN_LINEAR_SOLVER_H

#include "zun_block_solver.h"
#include "zun_linear_solver_sparse.h"

/* Method state; all arrays are allocated zero-filled at creation (n = block size). */
typedef struct zun_linear_solver_t {
    int* ipiv;                      /* n: LU pivots */
    zun_real_t* factorization;      /* n*n: copy of A (equilibrated when enabled), then LU */
    zun_real_t* jacobian_temp;      /* 2*n*n: SVD and least-squares work, extended matrix */
    zun_real_t* singular_values;    /* 2n, descending */
    zun_real_t* singular_vectors;   /* n*n: rows of V^T */
    zun_real_t* jacobian_extension; /* n*n: unit rows of the active variables, ld n */
    zun_real_t* rhs;                /* 2n: right-hand side, then solution or correction */
    int* rhs_extension_index;       /* not allocated */
    zun_real_t* dependent_set;      /* n*n: index lists per null direction, counts last */
    double* rScale;                 /* n */
    double* cScale;                 /* n */
    char equed;                     /* 'N', 'R', 'C' or 'B' */
    int cached_jacobian;            /* A and its factorization are fixed for good */
    int singular_jacobian;          /* the last factorization found A singular */
    int iwork;                      /* 10n, the length of rwork */
    int update_active_set;          /* recompute the active set at the next singular solve */
    int n_extra_rows;               /* active variables held fixed */
    double* zero_vector;            /* n zeros */
    zun_real_t* rwork;              /* 10n: least-squares work */
    double* dgesdd_work;            /* 10n^2 + 4n */
    int dgesdd_lwork;
    int* dgesdd_iwork;               /* 8n */
    zun_linear_solver_sparse_t* Jsp; /* torn structures, null until set up */
} zun_linear_solver_t;

/* Allocates the state for block->n; -1 when the record cannot be allocated, else 0. */
int zun_linear_solver_new(zun_linear_solver_t** solver_ptr, zun_block_solver_t* block);

/* The method's solve: the iterate block->x becomes the solution (or is corrected by the
 * minimum-norm step). 0 on success, -1 on any failure after one logged report. */
int zun_linear_solver_solve(zun_block_solver_t* block);

/* Step hook: saves the iteration variables as the last accepted iterate when the
 * save/restore behaviour is on. 0, or the block function's error code. */
int zun_linear_completed_integrator_step(zun_block_solver_t* block);

/* Frees the state (and the torn structures) and sets block->solver to null. */
void zun_linear_solver_delete(zun_block_solver_t* block);

#endif
