/* PumpNetwork_model: the generated test model PumpNetwork (a pump feeding three parallel pipes with
 * check valves into a tank). The variables of the vector z by name and index; the rest is declared
 * in test_model.h. */
#ifndef PUMPNETWORK_MODEL_H
#define PUMPNETWORK_MODEL_H

#include "test_model.h"

/* The number that ends each name is its index in z, so renumbering one variable means changing its
   name, its index here and, where it has one, its value reference below. The macros read zun from
   the scope they are used in, so a function that uses them must have a variable of that name. */
#define _H0_0 _z(0)
#define _k_p_1 _z(1)
#define _k_1_2 _z(2)
#define _k_2_3 _z(3)
#define _k_3_4 _z(4)
#define _c_1_5 _z(5)
#define _c_2_6 _z(6)
#define _c_3_7 _z(7)
#define _A_8 _z(8)
#define _C_d_9 _z(9)
#define _s_mean_10 _z(10)
#define _s_amp_11 _z(11)
#define _period_12 _z(12)
/* Slope of the pipe equation at zero flow: (k |Q| + k_lin) Q has the derivative 2 k |Q| + k_lin,
   which would vanish at Q = 0 without this term. */
#define _k_lin_13 _z(13)
#define __block_jacobian_check_tol_14 _z(14)
#define __cs_rel_tol_15 _z(15)
#define __cs_step_size_16 _z(16)
#define __events_default_tol_17 _z(17)
#define __events_tol_factor_18 _z(18)
#define __nle_jacobian_finite_difference_delta_19 _z(19)
#define __nle_solver_default_tol_20 _z(20)
#define __nle_solver_max_residual_scaling_factor_21 _z(21)
#define __nle_solver_min_residual_scaling_factor_22 _z(22)
#define __nle_solver_min_tol_23 _z(23)
#define __nle_solver_regularization_tolerance_24 _z(24)
#define __nle_solver_step_limit_factor_25 _z(25)
#define __nle_solver_tol_factor_26 _z(26)
#define __time_events_default_tol_27 _z(27)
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
#define __block_jacobian_check_40 _z(40)
#define __block_solver_profiling_41 _z(41)
#define __enforce_bounds_42 _z(42)
#define __nle_brent_ignore_error_43 _z(43)
#define __nle_solver_check_jac_cond_44 _z(44)
#define __nle_solver_use_last_integrator_step_45 _z(45)
#define __nle_solver_use_nominals_as_fallback_46 _z(46)
#define __rescale_after_singular_jac_47 _z(47)
#define __rescale_each_step_48 _z(48)
#define __runtime_log_to_file_49 _z(49)
#define __use_Brent_in_1d_50 _z(50)
#define __use_jacobian_equilibration_51 _z(51)
#define __use_newton_for_brent_52 _z(52)
/* Derivatives and states are stored in the same order, two places apart: der(h) 53 and h 55,
   der(V) 54 and V 56. */
#define _der_h_53 _z(53)
#define _der_V_54 _z(54)
#define _h_55 _z(55)
#define _V_56 _z(56)
#define _Q_p_57 _z(57)
#define _Q_1_58 _z(58)
#define _Q_2_59 _z(59)
#define _Q_3_60 _z(60)
#define _H_61 _z(61)
#define _s_62 _z(62)
#define _Q_out_63 _z(63)
/* The block function reports 66, 67 and 68 as plain numbers in ZUN_BLOCK_SWITCH_INDICES, so these
   indices must change together with it. */
#define _sw_0_66 _z(66)
#define _sw_1_67 _z(67)
#define _sw_2_68 _z(68)
/* Same indices as the switches above, but read through _pre_d instead of _z. */
#define _pre_sw_0_66 _pre_d(66)
#define _pre_sw_1_67 _pre_d(67)
#define _pre_sw_2_68 _pre_d(68)

/* Value references the block functions report. */
#define _h_55_vref 55u
#define _V_56_vref 56u
/* For these real variables the reference equals the z index; nothing ties the two numbers
   together, so keep them equal by hand. */
#define _Q_p_57_vref 57u
#define _Q_1_58_vref 58u
#define _Q_2_59_vref 59u
#define _Q_3_60_vref 60u
#define _H_61_vref 61u
#define _s_62_vref 62u
#define _Q_out_63_vref 63u

#endif
