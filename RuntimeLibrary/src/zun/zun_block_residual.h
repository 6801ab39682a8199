/* zun_block_residual: the equation-block record through which generated code
 * registers an algebraic loop and its mode-driven block function. The record owns
 * its block solver and adapts the generated functions (which take the instance) to
 * the block solver's callbacks (which take the record); it keeps the bookkeeping of
 * the block's local event iteration and the workspaces of directional derivatives
 * through the block. */
#ifndef ZUN_BLOCK_RESIDUAL_H
#define ZUN_BLOCK_RESIDUAL_H

#include "zun.h"

/* Generated functions: 0 on success. */
typedef int (*zun_block_residual_func_t)(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode);
typedef int (*zun_block_dir_der_func_t)(zun_t* zun, zun_real_t* x, zun_real_t* dx,
                                        zun_real_t* residual, zun_real_t* dRes, int mode);
typedef int (*zun_block_jacobian_func_t)(zun_t* zun, zun_real_t* x, zun_real_t** jac, int mode);
typedef int (*zun_block_jacobian_structure_func_t)(zun_t* zun, zun_real_t* x, zun_int_t** jac,
                                                   int mode);
typedef int (*zun_block_residual_solve_func_t)(zun_block_residual_t* block);
typedef void (*zun_block_residual_delete_func_t)(zun_block_residual_t* block);
typedef int (*zun_block_residual_jacobian_func_t)(zun_block_residual_t* block,
                                                  zun_real_t* jacobian);

/* Rows of the histories of the local event iteration: the update step gives up after
 * 30 steps, so 32 rows suffice. */
enum { ZUN_BLOCK_HISTORY_ROWS = 32 };

/* The block record. Arrays are allocated zero-filled at registration and owned by
 * the record, with the label copy, every string of the string arrays and the block
 * solver. Index and value-reference arrays are zun_int_t. */
struct zun_block_residual_t {
    zun_t* zun;
    zun_block_solver_options_t* options;
    zun_block_residual_func_t F;
    zun_block_jacobian_func_t J;
    zun_block_jacobian_structure_func_t J_structure;
    zun_block_dir_der_func_t dF;
    zun_real_t* x;
    int n;
    int n_dr;
    int n_nr;
    int n_nrt;
    int n_str;
    int n_sr;
    int n_direct_nr;
    int n_direct_bool;
    int n_sw;
    int n_direct_sw;
    int event_iter;
    zun_real_t* sw_old;
    zun_real_t* nr_old;
    zun_real_t* dr_old;
    zun_string_t* str_old;
    zun_real_t* x_old;
    zun_int_t* sw_index;
    zun_int_t* sr_vref;
    zun_int_t* sw_direct_index;
    zun_int_t* nr_index;
    zun_int_t* nr_pre_index;
    zun_int_t* nr_direct_index;
    zun_int_t* bool_direct_index;
    zun_int_t* str_index;
    zun_int_t* str_pre_index;
    zun_int_t* nr_vref;
    zun_int_t* str_vref;
    zun_int_t* dr_index;
    zun_int_t* dr_pre_index;
    zun_int_t* dr_vref;
    zun_real_t* work_switches;
    zun_real_t* work_non_reals;
    zun_real_t* work_discrete_reals;
    zun_string_t* work_strings;
    zun_real_t* work_ivs;
    zun_real_t* dx;
    zun_real_t* dv;
    int index;
    zun_string_t label;
    zun_real_t* res;
    zun_real_t* dres;
    zun_real_t* jac;
    zun_real_t* fac;
    int* ipiv;
    zun_real_t* dgelss_rwork;
    int dgelss_iwork;
    zun_real_t* min;
    zun_real_t* max;
    zun_real_t* nominal;
    zun_real_t* initial;
    zun_real_t* discrete_nominals;
    int jacobian_variability;
    int* value_references;
    zun_block_solver_t* block_solver;
    void* solver;
    zun_block_residual_solve_func_t solve;
    zun_block_residual_delete_func_t delete_solver;
    zun_block_residual_jacobian_func_t evaluate_jacobian;
    int init;
    int at_event;
    int32_t nb_calls, nb_iters, nb_jevals, nb_fevals;
    double time_spent;
    char* message_buffer;
    int singular_jacobian;
    /* 1 once fac, ipiv and singular_jacobian hold this block's own factorization: a
     * cached directional derivative (cached_block_jacobians) may reuse only that. */
    int has_factorization;
    /* The variable vector as it was before a discrete-change check (n_z reals). */
    zun_real_t* z_snapshot;
};

/* --- Registration (generated code, from zun_new). --- */

/* Creates a block and stores it in the DAE (or initialization) block array at index.
 * attribute_variability and parent_index are accepted and ignored. Returns 0, or -1
 * when the block cannot be created (the slot stays null; reported once). */
int zun_dae_add_equation_block(zun_t* zun, zun_block_residual_func_t F, zun_block_dir_der_func_t dF,
                               zun_block_jacobian_func_t J,
                               zun_block_jacobian_structure_func_t J_structure, int n, int n_sr,
                               int n_dr, int n_nr, int n_dinr, int n_nrt, int n_str, int n_sw,
                               int n_disw, int jacobian_variability, int attribute_variability,
                               int solver, int index, const char* label, int parent_index);
int zun_dae_init_add_equation_block(zun_t* zun, zun_block_residual_func_t F,
                                    zun_block_dir_der_func_t dF, zun_block_jacobian_func_t J,
                                    zun_block_jacobian_structure_func_t J_structure, int n,
                                    int n_sr, int n_dr, int n_nr, int n_dinr, int n_nrt, int n_str,
                                    int n_sw, int n_disw, int jacobian_variability,
                                    int attribute_variability, int solver, int index,
                                    const char* label, int parent_index);

/* The constructor: 0, or -1 when the record or its block solver cannot be made. */
int zun_new_block_residual(zun_block_residual_t** block, zun_t* zun, int solver,
                           zun_block_residual_func_t F, zun_block_dir_der_func_t dF,
                           zun_block_jacobian_func_t J,
                           zun_block_jacobian_structure_func_t J_structure, int n, int n_sr,
                           int n_dr, int n_nr, int n_dinr, int n_nrt, int n_str, int n_sw,
                           int n_disw, int jacobian_variability, int index, const char* label);

/* The same with an explicit ops table for the block solver instead of the kind
 * table's entry for solver (a kind outside the runtime's table, such as a test's);
 * solver still selects the Jacobian evaluator. ops null: the kind table. */
int zun_new_block_residual_with_ops(zun_block_residual_t** block, zun_t* zun, int solver,
                                    zun_block_residual_func_t F, zun_block_dir_der_func_t dF,
                                    zun_block_jacobian_func_t J,
                                    zun_block_jacobian_structure_func_t J_structure, int n,
                                    int n_sr, int n_dr, int n_nr, int n_dinr, int n_nrt,
                                    int n_str, int n_sw, int n_disw, int jacobian_variability,
                                    int index, const char* label,
                                    const zun_block_solver_kind_ops_t* ops);

/* Frees the block record and everything it owns; null is ignored. Returns 0. */
int zun_delete_block_residual(zun_block_residual_t* block);

/* Lets the block's solver record an accepted step; 0 when nothing is to be done. */
int zun_block_residual_completed_integrator_step(zun_block_residual_t* block);

/* --- Solving (generated code). --- */

/* Solves the block, with a local event iteration at events and at the initial point
 * for blocks that decide discrete variables. 0 on success, non-zero on failure. */
int zun_solve_block_residual(zun_block_residual_t* block);

/* Directional derivative through a block registered with dF: the derivatives of its
 * iteration variables for the seeds in the instance's derivative vector. 0, or the
 * OR of the failed dF results. */
int zun_ode_unsolved_block_dir_der(zun_t* zun, zun_block_residual_t* current_block);

/* --- Callbacks handed to the block solver (problem_data is the record). --- */
int zun_block_residual(void* b, zun_real_t* x, zun_real_t* residual, int mode);
int zun_block_dir_der(void* b, zun_real_t* x, zun_real_t* dx, zun_real_t* residual,
                      zun_real_t* dRes, int mode);
int zun_block_jacobian(void* b, zun_real_t* x, zun_real_t** jac, int mode);
int zun_block_jacobian_structure(void* b, zun_real_t* x, zun_int_t** jac, int mode);
int zun_block_check_discrete_variables_change(void* b, double* x);
zun_block_solver_status_t zun_block_update_discrete_variables(void* b, int* non_reals_changed_flag);
int zun_block_log_discrete_variables(void* b, zun_log_node_t node);
int zun_block_restore_solver_state_mode(void* b);

/* --- Discrete bookkeeping of the local event iteration. --- */

/* 1 when an earlier row r < iter has switches equal to sw and iteration variables
 * equal to x (zun_block_solver_compare_iter_vars). */
zun_int_t zun_block_check_infinite_loop(zun_block_residual_t* block, zun_real_t* sw, zun_real_t* x,
                                        int iter);
/* Copies the block's discrete values into their pre variables; 1 when any changed. */
int zun_block_update_pre(zun_block_residual_t* block);
/* Copy the block's switches, non-reals, discrete reals and strings out of the model
 * or into it (strings as owned copies). Return 0. */
int zun_block_get_sw_nr_dr(zun_block_residual_t* block, zun_real_t* switches, zun_real_t* non_reals,
                           zun_real_t* discrete_reals, zun_string_t* strings);
int zun_block_set_sw_nr_dr(zun_block_residual_t* block, zun_real_t* switches, zun_real_t* non_reals,
                           zun_real_t* discrete_reals, zun_string_t* strings);

/* --- Block Jacobians. --- */

/* J column by column from dF (every kind but the linear one). Returns 0. */
int zun_kinsol_solver_evaluate_jacobian(zun_block_residual_t* block, zun_real_t* jacobian);
/* J = -A from the block function's coefficient matrix (linear blocks). Returns 0. */
int zun_linear_solver_evaluate_jacobian(zun_block_residual_t* block, zun_real_t* jacobian);
/* Diagnostic central differences into block->jac (also printed); OR of F's results. */
int zun_block_jacobian_fd(zun_block_residual_t* b, zun_real_t* x, zun_real_t delta_rel,
                          zun_real_t delta_abs);

#endif
