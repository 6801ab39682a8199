/* zun_brent_solver: one-variable nonlinear blocks by Newton pre-steps, bracketing
 * with expanding steps and Brent's zero finder, accepting the best residual when no
 * bracket exists. Reached through the Newton solver, whose state begins with this
 * record (so one block-solver state serves both methods). */
#ifndef ZUN_BRENT_SOLVER_H
#define ZUN_BRENT_SOLVER_H

#include "zun_block_solver.h"

typedef struct zun_brent_solver_t {
    double y; /* not used by the method */
    double f; /* not used by the method */
    double originalStart;
    double y_pos_min, f_pos_min;
    double y_neg_max, f_neg_max;
} zun_brent_solver_t;

enum {
    ZUN_BRENT_SUCCESS = 0,
    ZUN_BRENT_MEM_FAIL = -1,
    ZUN_BRENT_ILL_INPUT = -2,
    ZUN_BRENT_SYSFUNC_FAIL = -13,
    ZUN_BRENT_FIRST_SYSFUNC_ERR = -14,
    ZUN_BRENT_REPTD_SYSFUNC_ERR = -15,
    ZUN_BRENT_ROOT_BRACKETING_FAILED = -16,
    ZUN_BRENT_FAILED = -17
};

/* Residual at y into *f; 0 on success. */
typedef int (*zun_brent_func_t)(zun_real_t y, zun_real_t* f, void* problem_data);

/* Solves the one-variable block into x[0]; 0 on success (or when an error is
 * ignored by brent_ignore_error_flag), else a ZUN_BRENT_ code or the block
 * function's code. */
int zun_brent_solver_solve(zun_block_solver_t* block);
/* Reads the accepted iterate into last_accepted_x when the save/restore behaviour
 * holds; 0 or the block function's code. */
int zun_brent_completed_integrator_step(zun_block_solver_t* block);
/* Stand-alone state (not used by the Newton solver, which embeds it). */
int zun_brent_solver_new(zun_brent_solver_t** solver_ptr, zun_block_solver_t* block);
void zun_brent_solver_delete(zun_block_solver_t* block);
const char* zun_brent_flag_to_name(int flag);

/* problem_data is the block solver. */
int brentf(zun_real_t y, zun_real_t* f, void* problem_data);
int brentdf(zun_real_t y, zun_real_t f, zun_real_t* df, void* problem_data);
/* Up to nine Newton steps from (*x0, *f0); 0 with the point and |last step| in *d. */
int zun_brent_newton(zun_block_solver_t* block, double* x0, double* f0, double* d);
/* One bracketing probe: -1 evaluation failed, 0 same sign, 1 bracket, 2 exact zero. */
int zun_brent_try_bracket(zun_block_solver_t* block, double x_cur, double f_cur, double x_bracket,
                          double* f_bracket);
/* Brent's method on a sign-changing bracket; 0 or f's failure code. */
int zun_brent_search(zun_brent_func_t f, zun_real_t u_min, zun_real_t u_max, zun_real_t f_min,
                     zun_real_t f_max, zun_real_t tolerance, zun_real_t* u_out, zun_real_t* f_out,
                     void* data);
/* 0 when the scaled residual at xBest is within res_tol, else ZUN_BRENT_FAILED. */
int zun_brent_test_best_guess(zun_block_solver_t* block, double xBest, double fBest);

#endif
