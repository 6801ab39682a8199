/* zun_block_solver: the options record shared by every equation-block solver of an
 * instance, with its enumerations and defaults. The block solver object itself
 * joins this header when equation blocks are built. */
#ifndef ZUN_BLOCK_SOLVER_H
#define ZUN_BLOCK_SOLVER_H

#include "zun_types.h"

typedef enum {
    ZUN_SIMPLE_NEWTON_SOLVER = 0,
    ZUN_KINSOL_SOLVER = 1,
    ZUN_LINEAR_SOLVER = 2,
    ZUN_MINPACK_SOLVER = 3,
    ZUN_REALTIME_SOLVER = 4
} zun_block_solver_kind_t;

typedef enum {
    ZUN_CONSTANT_VARIABILITY = 0,
    ZUN_PARAMETER_VARIABILITY = 1,
    ZUN_DISCRETE_VARIABILITY = 2,
    ZUN_CONTINUOUS_VARIABILITY = 4
} zun_block_solver_jac_variability_t;

typedef enum {
    zun_residual_scaling_none = 0,
    zun_residual_scaling_auto = 1,
    zun_residual_scaling_manual = 2,
    zun_residual_scaling_hybrid = 3,
    zun_residual_scaling_aggressive_auto = 4,
    zun_residual_scaling_full_jacobian_auto = 5
} zun_block_solver_residual_scaling_mode_t;

typedef enum {
    zun_iter_var_scaling_none = 0,
    zun_iter_var_scaling_nominal = 1,
    zun_iter_var_scaling_heuristics = 2
} zun_block_solver_iv_scaling_mode_t;

typedef enum {
    zun_exit_criterion_step_residual = 0,
    zun_exit_criterion_step = 1,
    zun_exit_criterion_residual = 2,
    zun_exit_criterion_hybrid = 3
} zun_block_solver_exit_criterion_mode_t;

typedef enum {
    zun_full_jacobian_update_mode = 0,
    zun_broyden_jacobian_update_mode = 1,
    zun_reuse_jacobian_update_mode = 2
} zun_block_solver_jacobian_update_mode_t;

typedef enum {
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

typedef enum {
    zun_project_newton_step_active_bounds_mode = 0,
    zun_use_steepest_descent_active_bounds_mode = 1
} zun_block_solver_active_bounds_mode_t;

/* Bit set. */
typedef enum {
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

#endif
