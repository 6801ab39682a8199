/* zun_block_solver: defaults of the block-solver options record. */
#include "zun_block_solver.h"

void zun_block_solver_init_default_options(zun_block_solver_options_t* bsop) {
    static char empty_label[] = "";
    bsop->res_tol = 1e-6;
    bsop->min_tol = 1e-12;
    bsop->step_limit_factor = 10.0;
    bsop->regularization_tolerance = -1.0; /* stands for 1/res_tol */
    bsop->max_iter = 100;
    bsop->max_iter_no_jacobian = 10;
    bsop->solver_exit_criterion_mode = zun_exit_criterion_hybrid;
    bsop->enforce_bounds_flag = 1;
    bsop->use_jacobian_equilibration_flag = 0;
    bsop->use_Brent_in_1d_flag = 0;
    bsop->block_jacobian_check = 0;
    bsop->block_jacobian_check_tol = 1e-6;
    bsop->jacobian_update_mode = zun_reuse_jacobian_update_mode;
    bsop->jacobian_calculation_mode = zun_onesided_diffs_jacobian_calculation_mode;
    bsop->residual_equation_scaling_mode = zun_residual_scaling_auto;
    bsop->active_bounds_mode = zun_project_newton_step_active_bounds_mode;
    bsop->max_residual_scaling_factor = 1e10;
    bsop->min_residual_scaling_factor = 1e-10;
    bsop->iteration_variable_scaling_mode = zun_iter_var_scaling_nominal;
    bsop->rescale_each_step_flag = 0;
    bsop->rescale_after_singular_jac_flag = 0;
    bsop->check_jac_cond_flag = 0;
    bsop->brent_ignore_error_flag = 0;
    bsop->experimental_mode = zun_block_solver_experimental_none;
    bsop->events_epsilon = 1e-10;
    bsop->time_events_epsilon = 2.220446049250313e-14; /* 100 times 2^-52 */
    bsop->use_newton_for_brent = 0;
    bsop->active_bounds_threshold = 0.0;
    bsop->use_nominals_as_fallback_in_init = 0;
    bsop->start_from_last_integrator_step = 0;
    bsop->jacobian_finite_difference_delta = 1.4901161193847656e-08; /* 2^-26 */
    bsop->block_profiling = 0;
    bsop->solver = ZUN_KINSOL_SOLVER;
    bsop->jacobian_variability = ZUN_CONTINUOUS_VARIABILITY;
    bsop->label = empty_label;
}
