/* Norvalde_model: the generated model Norvalde (a district-heating loop with three
 * consumers). Read-only sizes and tables, the variable names of the vector z, and
 * the model functions that zun_new registers with the runtime. */
#ifndef NORVALDE_MODEL_H
#define NORVALDE_MODEL_H

#include "zun_model.h"

/* --- Sizes handed to zun_init. --- */
extern const int N_real_ci, N_real_cd, N_real_pi, N_real_pi_s, N_real_pi_f, N_real_pi_e, N_real_pd;
extern const int N_integer_ci, N_integer_cd, N_integer_pi, N_integer_pi_s, N_integer_pi_f,
    N_integer_pi_e, N_integer_pd;
extern const int N_boolean_ci, N_boolean_cd, N_boolean_pi, N_boolean_pi_s, N_boolean_pi_f,
    N_boolean_pi_e, N_boolean_pd;
extern const int N_real_dx, N_real_x, N_real_u, N_real_w, N_real_d;
extern const int N_integer_d, N_integer_u, N_boolean_d, N_boolean_u;
extern const int N_sw, N_sw_init, N_time_sw, N_state_sw, N_guards, N_guards_init;
extern const int N_dae_blocks, N_dae_init_blocks, N_initial_relations, N_relations;
extern const int N_dynamic_state_sets, N_ext_objs, Scaling_method, Homotopy_block;
extern const int N_delays, N_spatialdists, N_delay_switches;
extern const int N_eq_F, N_eq_F0, N_outputs;
extern const size_t N_globals_size;

/* --- Tables. --- */
extern const zun_value_reference Output_vrefs[];
extern const int DAE_initial_relations[];
extern const int DAE_relations[];
extern const zun_real_t DAE_nominals[];

/* --- Variables of z by name and index (generated names: var_<name>_<index>). --- */
#define NORVALDE_Z(i) ((*(zun->z))[i])
/* Each name expands to an lvalue in z, so it both reads and writes, and it compiles only where a
   pointer called zun is in scope. Changing an index alone would alias another variable. */
#define var_pi_0 NORVALDE_Z(0)
#define var_Cu_1_1 NORVALDE_Z(1)
#define var_Cu_2_2 NORVALDE_Z(2)
#define var_Cu_3_3 NORVALDE_Z(3)
#define var_Gh_4 NORVALDE_Z(4)
#define var_Gue_5 NORVALDE_Z(5)
/* Scales the width of the switching band. With Tu at Tu0, x rests at -0.5 or 0.5. The cubic term
   peaks at 0.0481 / 0.0474 * 0.5 = 0.51, so no rest point near -0.5 is left once Tu is more than
   about 0.51 below Tu0. */
#define var_Kh_6 NORVALDE_Z(6)
#define var_Td0_7 NORVALDE_Z(7)
#define var_Tu0_8 NORVALDE_Z(8)
#define var_Kc_9 NORVALDE_Z(9)
#define var_b_10 NORVALDE_Z(10)
#define var_block_jacobian_check_tol_11 NORVALDE_Z(11)
#define var_cs_rel_tol_12 NORVALDE_Z(12)
#define var_cs_step_size_13 NORVALDE_Z(13)
#define var_events_default_tol_14 NORVALDE_Z(14)
#define var_events_tol_factor_15 NORVALDE_Z(15)
#define var_nle_jacobian_finite_difference_delta_16 NORVALDE_Z(16)
#define var_nle_solver_default_tol_17 NORVALDE_Z(17)
#define var_nle_solver_max_residual_scaling_factor_18 NORVALDE_Z(18)
#define var_nle_solver_min_residual_scaling_factor_19 NORVALDE_Z(19)
#define var_nle_solver_min_tol_20 NORVALDE_Z(20)
#define var_nle_solver_regularization_tolerance_21 NORVALDE_Z(21)
#define var_nle_solver_step_limit_factor_22 NORVALDE_Z(22)
#define var_nle_solver_tol_factor_23 NORVALDE_Z(23)
#define var_time_events_default_tol_24 NORVALDE_Z(24)
/* Cd, Qmax and Kd stand as the literals 6000000.0, 9000.0 and 2250.0 in both sets of equations, so
   a new value must go there too. */
#define var_Cd_25 NORVALDE_Z(25)
#define var_Qmax_26 NORVALDE_Z(26)
#define var_Kd_27 NORVALDE_Z(27)
#define var_block_solver_experimental_mode_28 NORVALDE_Z(28)
#define var_cs_experimental_mode_29 NORVALDE_Z(29)
#define var_cs_solver_30 NORVALDE_Z(30)
#define var_iteration_variable_scaling_31 NORVALDE_Z(31)
#define var_log_level_32 NORVALDE_Z(32)
#define var_nle_active_bounds_mode_33 NORVALDE_Z(33)
#define var_nle_jacobian_calculation_mode_34 NORVALDE_Z(34)
#define var_nle_jacobian_update_mode_35 NORVALDE_Z(35)
#define var_nle_solver_exit_criterion_36 NORVALDE_Z(36)
#define var_nle_solver_max_iter_37 NORVALDE_Z(37)
#define var_nle_solver_max_iter_no_jacobian_38 NORVALDE_Z(38)
#define var_residual_equation_scaling_39 NORVALDE_Z(39)
#define var_N_40 NORVALDE_Z(40)
#define var_block_jacobian_check_41 NORVALDE_Z(41)
#define var_block_solver_profiling_42 NORVALDE_Z(42)
#define var_enforce_bounds_43 NORVALDE_Z(43)
#define var_nle_brent_ignore_error_44 NORVALDE_Z(44)
#define var_nle_solver_check_jac_cond_45 NORVALDE_Z(45)
#define var_nle_solver_use_last_integrator_step_46 NORVALDE_Z(46)
#define var_nle_solver_use_nominals_as_fallback_47 NORVALDE_Z(47)
#define var_rescale_after_singular_jac_48 NORVALDE_Z(48)
#define var_rescale_each_step_49 NORVALDE_Z(49)
#define var_runtime_log_to_file_50 NORVALDE_Z(50)
#define var_use_Brent_in_1d_51 NORVALDE_Z(51)
#define var_use_jacobian_equilibration_52 NORVALDE_Z(52)
#define var_use_newton_for_brent_53 NORVALDE_Z(53)
/* Slots 54 to 60 hold the derivatives of the states in slots 61 to 67, in the same order:
   der(Tu[2]) in 57 belongs to Tu[2] in 64. */
#define var_der_Td_54 NORVALDE_Z(54)
#define var_der_Tu_1_55 NORVALDE_Z(55)
#define var_der_x_1_56 NORVALDE_Z(56)
#define var_der_Tu_2_57 NORVALDE_Z(57)
#define var_der_x_2_58 NORVALDE_Z(58)
#define var_der_Tu_3_59 NORVALDE_Z(59)
#define var_der_x_3_60 NORVALDE_Z(60)
#define var_Td_61 NORVALDE_Z(61)
#define var_Tu_1_62 NORVALDE_Z(62)
#define var_x_1_63 NORVALDE_Z(63)
#define var_Tu_2_64 NORVALDE_Z(64)
#define var_x_2_65 NORVALDE_Z(65)
#define var_Tu_3_66 NORVALDE_Z(66)
#define var_x_3_67 NORVALDE_Z(67)
/* The start value 288.15 lasts only until the initial equations run: at time 0 they give 8.0 *
   sin(0) + 278.15 = 278.15. */
#define var_Te_68 NORVALDE_Z(68)
#define var_Que_1_69 NORVALDE_Z(69)
#define var_Que_2_70 NORVALDE_Z(70)
#define var_Que_3_71 NORVALDE_Z(71)
#define var_Qh_1_72 NORVALDE_Z(72)
#define var_Qh_2_73 NORVALDE_Z(73)
#define var_Qh_3_74 NORVALDE_Z(74)
/* The tanh keeps Qd between 0 and 9000. At Td = Td0 it is 4500 + 4500 * tanh(-1), about 1073, not
   the midpoint. */
#define var_Qd_75 NORVALDE_Z(75)
/* op[i] moves smoothly between 0 and 1. With b = 15, x = -0.5 gives tanh(-15) and an op near 0,
   while x = 0.5 gives tanh(15) and an op near 1. */
#define var_op_1_76 NORVALDE_Z(76)
#define var_op_2_77 NORVALDE_Z(77)
#define var_op_3_78 NORVALDE_Z(78)
/* Time also lives in z, but at an offset read from zun at run time. */
#define var_time NORVALDE_Z(zun->offs_t)

/* --- Model functions (each returns 0). --- */
int model_ode_derivatives(zun_t* zun);
/* The assignments run in dependency order: op[i] before Qh[i], and Qd with all three Qh before
   der(Td). A reader moved above its writer would use the value of the previous evaluation. */
int model_ode_derivatives_base(zun_t* zun);
int model_ode_initialize(zun_t* zun);
/* Overwrites the states as well, Td and Tu[i] from Td0 and Tu0 and x[i] with -0.5, so values set
   earlier in those slots are lost. */
int model_ode_initialize_base(zun_t* zun);
int model_ode_event_indicators(zun_t* zun, zun_real_t** res);
int model_ode_next_time_event(zun_t* zun, zun_time_event_t* next_time_event);
int model_ode_derivatives_dir_der(zun_t* zun);
int model_init_eval_independent(zun_t* zun);
int model_init_eval_independent_globals(zun_t* zun);
int model_init_eval_independent_start(zun_t* zun);
/* Reads Td0 and Tu0 from z, so it must follow model_init_eval_independent. */
int model_init_eval_dependent(zun_t* zun);
int model_init_eval_dependent_parameters(zun_t* zun);
int model_init_eval_dependent_variables(zun_t* zun);
int model_init_delay(zun_t* zun);
int model_sample_delay(zun_t* zun);
int model_add_blocks(zun_t* zun);
int model_init_add_blocks(zun_t* zun);

#endif
