/* zun_minpack_solver: the block solver kind ZUN_MINPACK_SOLVER, an adapter to
 * Powell's hybrid method of cminpack (hybrj, with fdjac1 when the block has no
 * directional derivative). The adapter picks the step tolerance, the variable
 * scaling and the initial step bound from the block solver options, screens iterates
 * and residuals, and turns the library's exit flag into a message and a result. */
#ifndef ZUN_MINPACK_SOLVER_H
#define ZUN_MINPACK_SOLVER_H

#include "zun_block_solver.h"

typedef struct zun_minpack_solver_t {
    int lr;         /* length of qr: n (n + 1) / 2 + 1 */
    double ytol;    /* step tolerance, fixed at the first solve */
    double* yscale; /* n, variable scale factors (the library's diag) */
    double* ytemp;  /* n, copy of the iterate for finite differences */
    double* qTf;    /* n */
    double* qr;     /* lr, packed triangular factor */
    double* rwork1; /* n each: the library's work vectors */
    double* rwork2;
    double* rwork3;
    double* rwork4;
    double* rworkj1; /* n each: work of the finite-difference Jacobian */
    double* rworkj2;
    int quiet;     /* 1: the exit flag is not logged; the caller judges the result */
    int exit_flag; /* the library's exit flag of the last solve */
} zun_minpack_solver_t;

/* Allocates the state for a block of block->n variables; -1 when out of memory. */
int zun_minpack_solver_new(zun_minpack_solver_t** solver_ptr, zun_block_solver_t* block);

/* 0 when the library reports convergence (exit flag 1), else -1. */
int zun_minpack_solver_solve(zun_block_solver_t* block);

/* Frees the state; block->solver becomes null. */
void zun_minpack_solver_delete(zun_block_solver_t* block);

#endif
