/* ColebrookPipe_start_values: the parameter values (runtime options included) and the
 * independent start values of the generated test model ColebrookPipe. */
#include "ColebrookPipe_model.h"
#include "zun_dyn_mem.h"

// Writes the parameters, the runtime options and the start values of the states h and E into z,
// with no value depending on another. Q, Re, f, dp, H and both derivatives are left out because
// the equations compute them from these numbers. The friction block supplies its own start value
// for f, 0.02.
int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _D_0 = 0.1;
    _L_1 = 200.0;
    _roughness_2 = 4.5e-05;
    _rho_3 = 998.0;
    _mu_4 = 0.001;
    _g_5 = 9.81;
    // With the amplitude below, Q runs between 0.015 - 0.01 = 0.005 and 0.015 + 0.01 = 0.025. It
    // has to stay above zero, since Re is proportional to Q and the friction residual divides by
    // Re * sqrt(f).
    _Q_mean_6 = 0.015;
    _Q_amp_7 = 0.01;
    _period_8 = 3600.0;
    _A_9 = 20.0;
    __block_jacobian_check_tol_10 = 1e-6;
    __cs_rel_tol_11 = 1e-6;
    __cs_step_size_12 = 0.001;
    __events_default_tol_13 = 1e-10;
    __events_tol_factor_14 = 0.0001;
    __nle_jacobian_finite_difference_delta_15 = 1.490116119384766e-08;
    __nle_solver_default_tol_16 = 1e-10;
    __nle_solver_max_residual_scaling_factor_17 = 1e10;
    __nle_solver_min_residual_scaling_factor_18 = 1e-10;
    __nle_solver_min_tol_19 = 1e-12;
    __nle_solver_regularization_tolerance_20 = -1.0;
    __nle_solver_step_limit_factor_21 = 10.0;
    __nle_solver_tol_factor_22 = 0.0001;
    __time_events_default_tol_23 = 2.220446049250313e-14;
    __block_solver_experimental_mode_24 = 0;
    __cs_experimental_mode_25 = 0;
    __cs_solver_26 = 0;
    __iteration_variable_scaling_27 = 1;
    __log_level_28 = 3;
    __nle_active_bounds_mode_29 = 0;
    __nle_jacobian_calculation_mode_30 = 0;
    __nle_jacobian_update_mode_31 = 2;
    __nle_solver_exit_criterion_32 = 3;
    __nle_solver_max_iter_33 = 100;
    __nle_solver_max_iter_no_jacobian_34 = 10;
    __residual_equation_scaling_35 = 1;
    __block_jacobian_check_36 = 0;
    __block_solver_profiling_37 = 0;
    __enforce_bounds_38 = 1;
    __nle_brent_ignore_error_39 = 0;
    __nle_solver_check_jac_cond_40 = 0;
    __nle_solver_use_last_integrator_step_41 = 1;
    __nle_solver_use_nominals_as_fallback_42 = 1;
    __rescale_after_singular_jac_43 = 1;
    __rescale_each_step_44 = 0;
    __runtime_log_to_file_45 = 0;
    // Applies to the friction block because that block has exactly one iteration variable.
    __use_Brent_in_1d_46 = 1;
    __use_jacobian_equilibration_47 = 0;
    __use_newton_for_brent_48 = 1;
    _h_51 = 1.0;
    _E_52 = 0.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}
