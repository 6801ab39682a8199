/* zun_block_solver: the solver-independent block solver object. It solves one square
 * system F(x) = 0 of an equation block through a callbacks record and an opaque
 * problem pointer, owns the vectors every method needs, and holds the state of one
 * solver kind, plugged in through that kind's ops table. Also here: the options
 * record shared by every block solver of an instance, the block-function modes, the
 * solve driver with its local event iteration, residual scaling and illegal-value
 * checks. */
#ifndef ZUN_BLOCK_SOLVER_H
#define ZUN_BLOCK_SOLVER_H

#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sundials/sundials_direct.h>

#include <ctime>

#include "zun_log.h"
#include "zun_types.h"

/* The option enumerations have int as their underlying type: option parameters set
 * by the importer may hold any int, and every int must be a valid value. */

typedef enum : int {
    ZUN_SIMPLE_NEWTON_SOLVER = 0,
    ZUN_KINSOL_SOLVER = 1,
    ZUN_LINEAR_SOLVER = 2,
    ZUN_MINPACK_SOLVER = 3,
    ZUN_REALTIME_SOLVER = 4
} zun_block_solver_kind_t;

typedef enum : int {
    ZUN_CONSTANT_VARIABILITY = 0,
    ZUN_PARAMETER_VARIABILITY = 1,
    ZUN_DISCRETE_VARIABILITY = 2,
    ZUN_CONTINUOUS_VARIABILITY = 4
} zun_block_solver_jac_variability_t;

typedef enum : int {
    zun_residual_scaling_none = 0,
    zun_residual_scaling_auto = 1,
    zun_residual_scaling_manual = 2,
    zun_residual_scaling_hybrid = 3,
    zun_residual_scaling_aggressive_auto = 4,
    zun_residual_scaling_full_jacobian_auto = 5
} zun_block_solver_residual_scaling_mode_t;

typedef enum : int {
    zun_iter_var_scaling_none = 0,
    zun_iter_var_scaling_nominal = 1,
    zun_iter_var_scaling_heuristics = 2
} zun_block_solver_iv_scaling_mode_t;

typedef enum : int {
    zun_exit_criterion_step_residual = 0,
    zun_exit_criterion_step = 1,
    zun_exit_criterion_residual = 2,
    zun_exit_criterion_hybrid = 3
} zun_block_solver_exit_criterion_mode_t;

typedef enum : int {
    zun_full_jacobian_update_mode = 0,
    zun_broyden_jacobian_update_mode = 1,
    zun_reuse_jacobian_update_mode = 2
} zun_block_solver_jacobian_update_mode_t;

typedef enum : int {
    zun_onesided_diffs_jacobian_calculation_mode = 0,
    zun_central_diffs_jacobian_calculation_mode = 1,
    zun_central_diffs_at_bound_jacobian_calculation_mode = 2,
    zun_central_diffs_at_bound_and_zero_jacobian_calculation_mode = 3,
    zun_central_diffs_solve2_jacobian_calculation_mode = 4,
    zun_central_diffs_at_bound_solve2_jacobian_calculation_mode = 5,
    zun_central_diffs_at_bound_and_zero_solve2_jacobian_calculation_mode = 6,
    zun_central_diffs_at_small_res_jacobian_calculation_mode = 7,
    zun_calculate_externally_jacobian_calculation_mode = 8,
    zun_compression_jacobian_calculation_mode = 9
} zun_block_solver_jacobian_calculation_mode_t;

typedef enum : int {
    zun_project_newton_step_active_bounds_mode = 0,
    zun_use_steepest_descent_active_bounds_mode = 1
} zun_block_solver_active_bounds_mode_t;

/* Bit set. */
typedef enum : int {
    zun_block_solver_experimental_none = 0,
    zun_block_solver_experimental_steepest_descent = 1,
    zun_block_solver_experimental_steepest_descent_first = 2,
    zun_block_solver_experimental_Brent = 4,
    zun_block_solver_experimental_LU_through_sundials = 8,
    zun_block_solver_experimental_Brent_with_newton = 16,
    zun_block_solver_experimental_active_bounds_threshold = 32,
    zun_block_solver_experimental_Broyden_with_zeros = 64,
    zun_block_solver_experimental_Sparse_Broyden = 2048,
    zun_block_solver_experimental_use_modifiedBFGS = 4096
} zun_block_solver_experimental_mode_t;

typedef struct zun_block_solver_options_t {
    double res_tol;
    double min_tol;
    double step_limit_factor;
    double regularization_tolerance;
    int max_iter;
    int max_iter_no_jacobian;
    zun_block_solver_exit_criterion_mode_t solver_exit_criterion_mode;
    int enforce_bounds_flag;
    int use_jacobian_equilibration_flag;
    int use_Brent_in_1d_flag;
    int block_jacobian_check;
    double block_jacobian_check_tol;
    zun_block_solver_jacobian_update_mode_t jacobian_update_mode;
    zun_block_solver_jacobian_calculation_mode_t jacobian_calculation_mode;
    zun_block_solver_residual_scaling_mode_t residual_equation_scaling_mode;
    zun_block_solver_active_bounds_mode_t active_bounds_mode;
    double max_residual_scaling_factor;
    double min_residual_scaling_factor;
    zun_block_solver_iv_scaling_mode_t iteration_variable_scaling_mode;
    int rescale_each_step_flag;
    int rescale_after_singular_jac_flag;
    int check_jac_cond_flag;
    int brent_ignore_error_flag;
    int experimental_mode;
    double events_epsilon;
    double time_events_epsilon;
    int use_newton_for_brent;
    double active_bounds_threshold;
    int use_nominals_as_fallback_in_init;
    int start_from_last_integrator_step;
    double jacobian_finite_difference_delta;
    int block_profiling;
    zun_block_solver_kind_t solver;
    zun_block_solver_jac_variability_t jacobian_variability;
    zun_string_t label;
} zun_block_solver_options_t;

/* Stores the runtime's defaults into every field. */
void zun_block_solver_init_default_options(zun_block_solver_options_t* bsop);

/* Modes of the block function F: a bit set, passed one bit at a time except
 * ZUN_BLOCK_UPDATE_DISCRETE, which always comes with ZUN_BLOCK_RESIDUALS (18). */
enum {
    ZUN_BLOCK_READ_IVS = 1,
    ZUN_BLOCK_RESIDUALS = 2,
    ZUN_BLOCK_STORE_IVS = 4,
    ZUN_BLOCK_DIR_DER_RHS = 8,
    ZUN_BLOCK_UPDATE_DISCRETE = 16,
    ZUN_BLOCK_MIN_VALUES = 32,
    ZUN_BLOCK_MAX_VALUES = 64,
    ZUN_BLOCK_NOMINAL_VALUES = 128,
    ZUN_BLOCK_LINEAR_MATRIX = 256,
    ZUN_BLOCK_RESIDUAL_NOMINALS = 512,
    ZUN_BLOCK_IV_VREFS = 1024,
    ZUN_BLOCK_NR_VREFS = 2048,
    ZUN_BLOCK_STR_VREFS = 4096,
    ZUN_BLOCK_SWITCH_INDICES = 8192,
    ZUN_BLOCK_START_VALUES = 16384,
    ZUN_BLOCK_DIRECT_NR_VREFS = 32768,
    ZUN_BLOCK_DIRECT_SWITCH_INDICES = 65536,
    ZUN_BLOCK_SR_VREFS = 131072,
    ZUN_BLOCK_START_SET_FLAGS = 524288,
    ZUN_BLOCK_HEURISTIC_NOMINALS = 1048576,
    ZUN_BLOCK_DR_VREFS = 2097152,
    ZUN_BLOCK_DR_NOMINALS = 4194304
};

/* Requests of the block's Jacobian function. */
enum {
    ZUN_BLOCK_JACOBIAN_L_VALUES = 0,
    ZUN_BLOCK_JACOBIAN_A12_VALUES = 1,
    ZUN_BLOCK_JACOBIAN_A21_VALUES = 2,
    ZUN_BLOCK_JACOBIAN_A22_VALUES = 4,
    ZUN_BLOCK_JACOBIAN_DENSE_VALUES = 524288,
    ZUN_BLOCK_JACOBIAN_DEPENDENCY = 1048576
};

/* Result of one discrete update step of a local event iteration. */
typedef enum : int {
    zun_block_solver_status_success = 0,
    zun_block_solver_status_err_event_eval = 1,
    zun_block_solver_status_inf_event_loop = 2,
    zun_block_solver_status_event_non_converge = 3,
    zun_block_solver_status_err_f_eval = 4,
    zun_block_solver_status_err_jac_eval = 5
} zun_block_solver_status_t;

typedef struct zun_block_solver_t zun_block_solver_t;

/* Callbacks: problem_data is the opaque pointer given at creation; 0 is success. */
typedef int (*zun_block_solver_residual_func_t)(void* problem_data, zun_real_t* x,
                                                zun_real_t* residual, int mode);
typedef int (*zun_block_solver_dir_der_func_t)(void* problem_data, zun_real_t* x, zun_real_t* dx,
                                               zun_real_t* residual, zun_real_t* dRes, int mode);
typedef int (*zun_block_solver_jacobian_func_t)(void* problem_data, zun_real_t* x, zun_real_t** jac,
                                                int mode);
typedef int (*zun_block_solver_jacobian_structure_func_t)(void* problem_data, zun_real_t* x,
                                                          zun_int_t** jac, int mode);
/* 1 when evaluating at x leaves every discrete variable unchanged, else a negative
 * code saying what changed. */
typedef int (*zun_block_solver_check_discrete_variables_change_func_t)(void* problem_data,
                                                                       double* x);
typedef zun_block_solver_status_t (*zun_block_solver_update_discrete_variables_func_t)(
    void* problem_data, int* non_reals_changed_flag);
typedef int (*zun_block_solver_log_discrete_variables)(void* problem_data, zun_log_node_t node);
/* Non-zero when the solver may restart from the last accepted iterate. */
typedef int (*zun_block_restore_solver_state_mode_t)(void* problem_data);

/* F is required; dF, Jacobian, Jacobian_structure and check_discrete_variables_change
 * may be null. Start from zun_block_solver_default_callbacks(). */
typedef struct zun_block_solver_callbacks_t {
    zun_block_solver_residual_func_t F;
    zun_block_solver_dir_der_func_t dF;
    zun_block_solver_jacobian_func_t Jacobian;
    zun_block_solver_jacobian_structure_func_t Jacobian_structure;
    zun_block_solver_check_discrete_variables_change_func_t check_discrete_variables_change;
    zun_block_solver_update_discrete_variables_func_t update_discrete_variables;
    zun_block_solver_log_discrete_variables log_discrete_variables;
    zun_block_restore_solver_state_mode_t restore_solver_state_mode;
} zun_block_solver_callbacks_t;

/* Method functions of a solver kind. */
typedef int (*zun_block_solver_solve_func_t)(zun_block_solver_t* block_solver);
typedef void (*zun_block_solver_delete_func_t)(zun_block_solver_t* block_solver);
typedef int (*zun_block_solver_completed_integrator_step_func_t)(zun_block_solver_t* block_solver);
/* Builds the kind's state into *solver for block_solver, whose vectors, matrices and
 * callbacks all exist already. 0 on success; anything else refuses the block solver. */
typedef int (*zun_block_solver_create_func_t)(void** solver, zun_block_solver_t* block_solver);

/* The ops table of one solver kind: one constant record per kind, defined in the
 * kind's own module and listed in zun_block_solver_kinds.cpp. create, solve and
 * delete_solver are required (a table without them is refused at creation);
 * completed_integrator_step may be null. */
typedef struct zun_block_solver_kind_ops_t {
    const char* name; /* for messages, e.g. "linear solver" */
    zun_block_solver_create_func_t create;
    zun_block_solver_solve_func_t solve;
    zun_block_solver_delete_func_t delete_solver;
    zun_block_solver_completed_integrator_step_func_t completed_integrator_step;
} zun_block_solver_kind_ops_t;

/* The ops tables of the kinds, each defined by its module. */
extern const zun_block_solver_kind_ops_t zun_simple_newton_solver_ops;
extern const zun_block_solver_kind_ops_t zun_kinsol_solver_ops;
extern const zun_block_solver_kind_ops_t zun_linear_solver_ops;
extern const zun_block_solver_kind_ops_t zun_minpack_solver_ops;
extern const zun_block_solver_kind_ops_t zun_realtime_solver_ops;

/* The ops table built into the runtime for a kind value, or null when the value is
 * no kind or its kind is not built into this runtime. */
const zun_block_solver_kind_ops_t* zun_block_solver_kind_ops(int kind);

/* The block solver record. Vectors are allocated zero-filled at creation; J and
 * J_scale exist only when n > 0. The record owns every vector and matrix, f_scale,
 * the kind's state and sunctx; not problem_data, options, callbacks, log or label.
 * Dense matrices are SUNDIALS' SUNDlsMat: column-major, leading dimension n, column
 * pointers in cols. */
struct zun_block_solver_t {
    void* problem_data;
    zun_block_solver_options_t* options;
    zun_callbacks_t* callbacks;
    zun_log_t* log;
    zun_string_t label;
    N_Vector f_scale;
    double scale_update_time;
    int n;
    int n_sr;
    zun_real_t* x;
    zun_real_t* last_accepted_x;
    SUNDlsMat J;
    SUNDlsMat J_scale;
    int using_max_min_scaling_flag;
    zun_real_t* dx;
    zun_real_t* res;
    zun_real_t* dres;
    zun_real_t* jac;
    int* ipiv;
    double func_eval_time, jac_eval_time, broyden_update_time, step_calc_time, factorization_time,
        bounds_handling_time, logging_time;
    zun_real_t* min;
    zun_real_t* max;
    zun_real_t* nominal;
    zun_real_t* residual_nominal;
    zun_real_t* residual_heuristic_nominal;
    zun_real_t* initial;
    zun_real_t* start_set;
    int jacobian_variability;
    int* value_references;
    double cur_time;
    int force_rescaling;
    void* solver;
    zun_block_solver_solve_func_t solve;
    zun_block_solver_delete_func_t delete_solver;
    zun_block_solver_completed_integrator_step_func_t completed_integrator_step;
    int init;
    int at_event;
    zun_block_solver_residual_func_t F;
    zun_block_solver_dir_der_func_t dF;
    zun_block_solver_jacobian_func_t Jacobian;
    zun_block_solver_jacobian_structure_func_t Jacobian_structure;
    zun_block_solver_check_discrete_variables_change_func_t check_discrete_variables_change;
    zun_block_solver_update_discrete_variables_func_t update_discrete_variables;
    zun_block_solver_log_discrete_variables log_discrete_variables;
    zun_block_restore_solver_state_mode_t restore_solver_state_mode;
    int32_t nb_calls, nb_iters, nb_jevals, nb_fevals;
    double time_spent;
    char* message_buffer;
    double canari;
    int* residual_error_indicator;
    /* The SUNDIALS context of every vector of this block solver (f_scale and the
     * kind's own N_Vectors, and a KINSOL memory): one per block solver, created first
     * and freed last. */
    SUNContext sunctx;
    /* The kind this block solver was created with. */
    const zun_block_solver_kind_ops_t* kind_ops;
};

/* --- The object. --- */

/* Callbacks with F, dF, Jacobian, Jacobian_structure and the change check null and
 * the three discrete defaults: no update needed, nothing logged, restore allowed. */
zun_block_solver_callbacks_t zun_block_solver_default_callbacks(void);
zun_block_solver_status_t zun_block_default_update_discrete_variables(void* problem_data,
                                                                      int* non_reals_changed_flag);
int zun_block_default_log_discrete_variables(void* problem_data, zun_log_node_t node);
int zun_block_default_restore_solver_state_mode(void* problem_data);

/* Creates a block solver of the kind options->solver for n iteration variables and
 * stores it in *block_solver_ptr. Returns 0; 1 when the record cannot be allocated
 * or the kind is not available (one error node each; *block_solver_ptr untouched). */
int zun_new_block_solver(zun_block_solver_t** block_solver_ptr, zun_callbacks_t* cb, zun_log_t* log,
                         zun_block_solver_callbacks_t solver_callbacks, int n,
                         zun_block_solver_options_t* options, void* problem_data);

/* The same with an explicit ops table instead of options->solver (for a kind that
 * is not in the runtime's table, such as a test's). Same results. */
int zun_new_block_solver_with_ops(zun_block_solver_t** block_solver_ptr, zun_callbacks_t* cb,
                                  zun_log_t* log, zun_block_solver_callbacks_t solver_callbacks,
                                  int n, zun_block_solver_options_t* options, void* problem_data,
                                  const zun_block_solver_kind_ops_t* ops);

/* Nulls *block_solver_ptr and destroys the record it held; null is ignored. A record
 * that is no block solver (wrong canary) is not freed and none of its fields is read:
 * it is reported in `log` (the owner's), or on stderr when log is null. */
void zun_delete_block_solver(zun_block_solver_t** block_solver_ptr, zun_log_t* log = nullptr);

/* The solve driver: first-solve preparation, then the kind's solve once or inside a
 * local event iteration when handle_discrete_changes is set. at_initial non-zero:
 * start values, not current values, seed the first iteration. Returns 0; -1 when a
 * nominal is zero; 1 when the local event iteration fails; else the kind's code. */
int zun_block_solver_solve(zun_block_solver_t* block_solver, double cur_time,
                           int handle_discrete_changes, int at_initial);

/* The kind's completed-step hook, 0 when it has none. */
int zun_block_solver_completed_integrator_step(zun_block_solver_t* block_solver);

/* Profiling clock (only read when block_profiling is set; else 0 and 0.0). */
clock_t zun_block_solver_start_clock(zun_block_solver_t* block_solver);
double zun_block_solver_elapsed_time(zun_block_solver_t* block_solver, clock_t start_clock);

/* 1 when |x_pre[i] - x_post[i]| <= res_tol*|x_pre[i]| + res_tol*nominal[i] for all i. */
int zun_block_solver_compare_iter_vars(zun_block_solver_t* block_solver, const zun_real_t* x_pre,
                                       const zun_real_t* x_post);

/* 1 when start_from_last_integrator_step is set and the restore callback allows it. */
int zun_block_solver_use_save_restore_state_behaviour(zun_block_solver_t* block_solver);

/* --- Residual scaling. --- */

/* The n residual scale factors (owned by the block solver). */
zun_real_t* zun_solver_get_f_scales(zun_block_solver_t* block);
/* Recomputes f_scale and J_scale from J (the caller put the current Jacobian there). */
void zun_update_f_scale(zun_block_solver_t* block);
/* Collects the declared and heuristic residual nominals (first solve). */
void zun_setup_f_residual_scaling(zun_block_solver_t* block);

/* --- Illegal-value checks: 0 legal, 1 NaN, 2 infinite, 3 absurd for the nominal. --- */

/* Classifies inputs[0..n-1] into error_indicator and the three presence flags;
 * -1 when anything is illegal, else 0. */
int zun_check_illegal_values(int* error_indicator, zun_real_t* nominal, zun_real_t* inputs, int n,
                             int* nans_present, int* infs_present, int* lim_vals_present);
/* Classifies the iterate against the nominals and reports; -1 when illegal, else 0. */
int zun_check_and_log_illegal_iv_input(zun_block_solver_t* block, double* ivs, int N);
/* Classifies the residuals against the nominals and reports; 1 when illegal, else 0. */
int zun_check_and_log_illegal_residual_output(zun_block_solver_t* block, double* f, double* ivs,
                                              double* residual_heuristic_nominal, int N);

#endif
