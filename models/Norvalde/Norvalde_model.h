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

/* --- Variables of z by name and index (generated names: _<name>_<index>). --- */
#define _z(i) ((*(zun->z))[i])
#define _pi_0 _z(0)
#define _Cu_1_1 _z(1)
#define _Cu_2_2 _z(2)
#define _Cu_3_3 _z(3)
#define _Gh_4 _z(4)
#define _Gue_5 _z(5)
#define _Kh_6 _z(6)
#define _Td0_7 _z(7)
#define _Tu0_8 _z(8)
#define _Kc_9 _z(9)
#define _b_10 _z(10)
#define __block_jacobian_check_tol_11 _z(11)
#define __cs_rel_tol_12 _z(12)
#define __cs_step_size_13 _z(13)
#define __events_default_tol_14 _z(14)
#define __events_tol_factor_15 _z(15)
#define __nle_jacobian_finite_difference_delta_16 _z(16)
#define __nle_solver_default_tol_17 _z(17)
#define __nle_solver_max_residual_scaling_factor_18 _z(18)
#define __nle_solver_min_residual_scaling_factor_19 _z(19)
#define __nle_solver_min_tol_20 _z(20)
#define __nle_solver_regularization_tolerance_21 _z(21)
#define __nle_solver_step_limit_factor_22 _z(22)
#define __nle_solver_tol_factor_23 _z(23)
#define __time_events_default_tol_24 _z(24)
#define _Cd_25 _z(25)
#define _Qmax_26 _z(26)
#define _Kd_27 _z(27)
#define __block_solver_experimental_mode_28 _z(28)
#define __cs_experimental_mode_29 _z(29)
#define __cs_solver_30 _z(30)
#define __iteration_variable_scaling_31 _z(31)
#define __log_level_32 _z(32)
#define __nle_active_bounds_mode_33 _z(33)
#define __nle_jacobian_calculation_mode_34 _z(34)
#define __nle_jacobian_update_mode_35 _z(35)
#define __nle_solver_exit_criterion_36 _z(36)
#define __nle_solver_max_iter_37 _z(37)
#define __nle_solver_max_iter_no_jacobian_38 _z(38)
#define __residual_equation_scaling_39 _z(39)
#define _N_40 _z(40)
#define __block_jacobian_check_41 _z(41)
#define __block_solver_profiling_42 _z(42)
#define __enforce_bounds_43 _z(43)
#define __nle_brent_ignore_error_44 _z(44)
#define __nle_solver_check_jac_cond_45 _z(45)
#define __nle_solver_use_last_integrator_step_46 _z(46)
#define __nle_solver_use_nominals_as_fallback_47 _z(47)
#define __rescale_after_singular_jac_48 _z(48)
#define __rescale_each_step_49 _z(49)
#define __runtime_log_to_file_50 _z(50)
#define __use_Brent_in_1d_51 _z(51)
#define __use_jacobian_equilibration_52 _z(52)
#define __use_newton_for_brent_53 _z(53)
#define _der_Td_54 _z(54)
#define _der_Tu_1_55 _z(55)
#define _der_x_1_56 _z(56)
#define _der_Tu_2_57 _z(57)
#define _der_x_2_58 _z(58)
#define _der_Tu_3_59 _z(59)
#define _der_x_3_60 _z(60)
#define _Td_61 _z(61)
#define _Tu_1_62 _z(62)
#define _x_1_63 _z(63)
#define _Tu_2_64 _z(64)
#define _x_2_65 _z(65)
#define _Tu_3_66 _z(66)
#define _x_3_67 _z(67)
#define _Te_68 _z(68)
#define _Que_1_69 _z(69)
#define _Que_2_70 _z(70)
#define _Que_3_71 _z(71)
#define _Qh_1_72 _z(72)
#define _Qh_2_73 _z(73)
#define _Qh_3_74 _z(74)
#define _Qd_75 _z(75)
#define _op_1_76 _z(76)
#define _op_2_77 _z(77)
#define _op_3_78 _z(78)
#define _time _z(zun->offs_t)

/* --- Model functions (each returns 0). --- */
int model_ode_derivatives(zun_t* zun);
int model_ode_derivatives_base(zun_t* zun);
int model_ode_initialize(zun_t* zun);
int model_ode_initialize_base(zun_t* zun);
int model_ode_event_indicators(zun_t* zun, zun_real_t** res);
int model_ode_next_time_event(zun_t* zun, zun_time_event_t* next_time_event);
int model_ode_derivatives_dir_der(zun_t* zun);
int model_init_eval_independent(zun_t* zun);
int model_init_eval_independent_globals(zun_t* zun);
int model_init_eval_independent_start(zun_t* zun);
int model_init_eval_dependent(zun_t* zun);
int model_init_eval_dependent_parameters(zun_t* zun);
int model_init_eval_dependent_variables(zun_t* zun);
int model_init_delay(zun_t* zun);
int model_sample_delay(zun_t* zun);
int model_add_blocks(zun_t* zun);
int model_init_add_blocks(zun_t* zun);

#endif
