/* PumpNetwork_start_values: the parameter values (runtime options included) and the
 * independent start values of the generated test model PumpNetwork. */
#include "PumpNetwork_model.h"
#include "zun_dyn_mem.h"

// Sets parameters, options and the two states only. The speed, the block's flows, the head and the
// derivatives are left to model_ode_initialize, and the flow guesses come from the block's
// ZUN_BLOCK_START_VALUES.
int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    // At full speed, s = 1, the head 40 - 2000 Q_p^2 reaches zero at Q_p of about 0.141, well
    // inside the block's upper bound of 0.5.
    _H0_0 = 40.0;
    _k_p_1 = 2000.0;
    _k_1_2 = 20000.0;
    _k_2_3 = 40000.0;
    _k_3_4 = 80000.0;
    // A valve opens once H exceeds h + c[i]: with h = 5 that is at heads 7, 13 and 19.
    _c_1_5 = 2.0;
    _c_2_6 = 8.0;
    _c_3_7 = 14.0;
    _A_8 = 50.0;
    _C_d_9 = 0.02;
    // The speed swings between 0.7 and 1.0, so the zero-flow head s^2 H0 runs from 19.6 to 40; at
    // time 0 it is 0.85^2 * 40 = 28.9.
    _s_mean_10 = 0.85;
    _s_amp_11 = 0.15;
    _period_12 = 21600.0;
    _k_lin_13 = 10.0;
    __block_jacobian_check_tol_14 = 1e-6;
    __cs_rel_tol_15 = 1e-6;
    __cs_step_size_16 = 0.001;
    __events_default_tol_17 = 1e-10;
    __events_tol_factor_18 = 0.0001;
    // Square root of the double machine epsilon, 2^-26.
    __nle_jacobian_finite_difference_delta_19 = 1.490116119384766e-08;
    __nle_solver_default_tol_20 = 1e-10;
    __nle_solver_max_residual_scaling_factor_21 = 1e10;
    __nle_solver_min_residual_scaling_factor_22 = 1e-10;
    __nle_solver_min_tol_23 = 1e-12;
    __nle_solver_regularization_tolerance_24 = -1.0;
    __nle_solver_step_limit_factor_25 = 10.0;
    __nle_solver_tol_factor_26 = 0.0001;
    __time_events_default_tol_27 = 2.220446049250313e-14;
    __block_solver_experimental_mode_28 = 0;
    __cs_experimental_mode_29 = 0;
    __cs_solver_30 = 0;
    __iteration_variable_scaling_31 = 1;
    __log_level_32 = 3;
    __nle_active_bounds_mode_33 = 0;
    __nle_jacobian_calculation_mode_34 = 0;
    __nle_jacobian_update_mode_35 = 2;
    __nle_solver_exit_criterion_36 = 3;
    __nle_solver_max_iter_37 = 100;
    __nle_solver_max_iter_no_jacobian_38 = 10;
    __residual_equation_scaling_39 = 1;
    __block_jacobian_check_40 = 0;
    __block_solver_profiling_41 = 0;
    __enforce_bounds_42 = 1;
    __nle_brent_ignore_error_43 = 0;
    __nle_solver_check_jac_cond_44 = 0;
    __nle_solver_use_last_integrator_step_45 = 1;
    __nle_solver_use_nominals_as_fallback_46 = 1;
    __rescale_after_singular_jac_47 = 1;
    __rescale_each_step_48 = 0;
    __runtime_log_to_file_49 = 0;
    __use_Brent_in_1d_50 = 1;
    __use_jacobian_equilibration_51 = 0;
    __use_newton_for_brent_52 = 1;
    // The first drain flow follows from this level: 0.02 * sqrt(5), about 0.0447.
    _h_55 = 5.0;
    _V_56 = 0.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}
