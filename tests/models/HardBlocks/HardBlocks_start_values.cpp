/* HardBlocks_start_values: the parameter values (runtime options included) and the
 * independent start values of the generated test model HardBlocks. */
#include "HardBlocks_model.h"
#include "zun_dyn_mem.h"

// Writes constants straight into the vector z through the index macros and reads nothing back, so
// the order of the assignments is free. The derivative der(y) and p, q, w, a, b and c get no value
// here: model_ode_initialize computes them, with the blocks' start values coming from their
// attributes.
int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    // With wave between -1 and 1, p runs from 4 to 12. At time 0 wave is 0 and p = 8, so a[2]^3 =
    // 8 gives a[2] = 2 and a[1] = 5 - 4 = 1.
    _p_mean_0 = 8.0;
    _p_amp_1 = 4.0;
    _q_mean_2 = 1.0;
    _q_amp_3 = 0.5;
    // The mean must exceed the amplitude: w then stays within 1 to 3, and sqrt(c[1]) = w keeps a
    // root, c[1] = 4 at time 0.
    _w_mean_4 = 2.0;
    _w_amp_5 = 1.0;
    // Divisor of time / period, so it must not be zero.
    _period_6 = 10.0;
    __block_jacobian_check_tol_7 = 1e-6;
    __cs_rel_tol_8 = 1e-6;
    __cs_step_size_9 = 0.001;
    __events_default_tol_10 = 1e-10;
    __events_tol_factor_11 = 0.0001;
    __nle_jacobian_finite_difference_delta_12 = 1.490116119384766e-08;
    __nle_solver_default_tol_13 = 1e-10;
    __nle_solver_max_residual_scaling_factor_14 = 1e10;
    __nle_solver_min_residual_scaling_factor_15 = 1e-10;
    __nle_solver_min_tol_16 = 1e-12;
    __nle_solver_regularization_tolerance_17 = -1.0;
    __nle_solver_step_limit_factor_18 = 10.0;
    __nle_solver_tol_factor_19 = 0.0001;
    __time_events_default_tol_20 = 2.220446049250313e-14;
    __block_solver_experimental_mode_21 = 0;
    __cs_experimental_mode_22 = 0;
    __cs_solver_23 = 0;
    __iteration_variable_scaling_24 = 1;
    __log_level_25 = 3;
    __nle_active_bounds_mode_26 = 0;
    __nle_jacobian_calculation_mode_27 = 8;
    __nle_jacobian_update_mode_28 = 2;
    __nle_solver_exit_criterion_29 = 3;
    __nle_solver_max_iter_30 = 100;
    __nle_solver_max_iter_no_jacobian_31 = 10;
    __residual_equation_scaling_32 = 1;
    __block_jacobian_check_33 = 0;
    __block_solver_profiling_34 = 0;
    __enforce_bounds_35 = 1;
    __nle_brent_ignore_error_36 = 0;
    __nle_solver_check_jac_cond_37 = 0;
    __nle_solver_use_last_integrator_step_38 = 1;
    __nle_solver_use_nominals_as_fallback_39 = 1;
    __rescale_after_singular_jac_40 = 1;
    __rescale_each_step_41 = 0;
    __runtime_log_to_file_42 = 0;
    __use_Brent_in_1d_43 = 1;
    __use_jacobian_equilibration_44 = 0;
    __use_newton_for_brent_45 = 1;
    _y_47 = 0.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}
