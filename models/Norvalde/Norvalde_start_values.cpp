/* Norvalde_start_values: the constant, the parameter values (runtime options
 * included) and the start values of the generated model Norvalde, and the start
 * values that depend on parameters (the states Td and Tu[i]). */
#include "Norvalde_model.h"
#include "zun_dyn_mem.h"

/* The model has no global data to set up. */
int model_init_eval_independent_globals(zun_t* zun) {
    (void)zun;
    return 0;
}

/* Writes the constant, every parameter and the independent start values. The
 * Integer option parameters whose value is 0 keep the 0 that zun_init wrote. */
int model_init_eval_independent_start(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    var_pi_0 = 3.141592653589793;
    var_Cu_1_1 = 1.0e7;
    var_Cu_2_2 = 1.674e7;
    var_Cu_3_3 = 2.348e7;
    var_Gh_4 = 200.0;
    var_Gue_5 = 150.0;
    var_Kh_6 = 0.5;
    var_Td0_7 = 343.15;
    var_Tu0_8 = 293.15;
    var_Kc_9 = 50.0;
    var_b_10 = 15.0;
    var_block_jacobian_check_tol_11 = 1e-6;
    var_cs_rel_tol_12 = 1e-6;
    var_cs_step_size_13 = 0.001;
    var_events_default_tol_14 = 1e-10;
    var_events_tol_factor_15 = 0.0001;
    var_nle_jacobian_finite_difference_delta_16 = 1.490116119384766e-08;
    var_nle_solver_default_tol_17 = 1e-10;
    var_nle_solver_max_residual_scaling_factor_18 = 1e10;
    var_nle_solver_min_residual_scaling_factor_19 = 1e-10;
    var_nle_solver_min_tol_20 = 1e-12;
    var_nle_solver_regularization_tolerance_21 = -1.0;
    var_nle_solver_step_limit_factor_22 = 10.0;
    var_nle_solver_tol_factor_23 = 0.0001;
    var_time_events_default_tol_24 = 2.220446049250313e-14;
    var_Cd_25 = 6.0e6;
    var_Qmax_26 = 9000.0;
    var_Kd_27 = 2250.0;
    var_iteration_variable_scaling_31 = 1;
    var_log_level_32 = 3;
    var_nle_jacobian_update_mode_35 = 2;
    var_nle_solver_exit_criterion_36 = 3;
    var_nle_solver_max_iter_37 = 100;
    var_nle_solver_max_iter_no_jacobian_38 = 10;
    var_residual_equation_scaling_39 = 1;
    var_N_40 = 3;
    var_block_jacobian_check_41 = 0;
    var_block_solver_profiling_42 = 0;
    var_enforce_bounds_43 = 1;
    var_nle_brent_ignore_error_44 = 0;
    var_nle_solver_check_jac_cond_45 = 0;
    var_nle_solver_use_last_integrator_step_46 = 1;
    var_nle_solver_use_nominals_as_fallback_47 = 1;
    var_rescale_after_singular_jac_48 = 1;
    var_rescale_each_step_49 = 0;
    var_runtime_log_to_file_50 = 0;
    var_use_Brent_in_1d_51 = 1;
    var_use_jacobian_equilibration_52 = 0;
    var_use_newton_for_brent_53 = 1;
    var_x_1_63 = -0.5;
    var_x_2_65 = -0.5;
    var_x_3_67 = -0.5;
    var_Te_68 = 288.15;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    int ef = model_init_eval_independent_globals(zun);
    if (ef == 0) ef = model_init_eval_independent_start(zun);
    zun_dynamic_function_free(&dyn_mem);
    return ef;
}

/* The model has no dependent parameters. */
int model_init_eval_dependent_parameters(zun_t* zun) {
    (void)zun;
    return 0;
}

/* Start values of the states that follow their reference parameters. */
int model_init_eval_dependent_variables(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    var_Td_61 = var_Td0_7;
    var_Tu_1_62 = var_Tu0_8;
    var_Tu_2_64 = var_Tu0_8;
    var_Tu_3_66 = var_Tu0_8;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_init_eval_dependent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    int ef = model_init_eval_dependent_parameters(zun);
    if (ef == 0) ef = model_init_eval_dependent_variables(zun);
    zun_dynamic_function_free(&dyn_mem);
    return ef;
}
