/* HardBlocks_model: the generated test model HardBlocks (three nonlinear blocks that take the hard
 * paths of the Newton solver: a singular Jacobian at the start point, a root on an active bound and
 * a residual that is not a number in part of the domain). The variables of the vector z by name and
 * index; the rest is declared in test_model.h. */
#ifndef HARDBLOCKS_MODEL_H
#define HARDBLOCKS_MODEL_H

#include "test_model.h"

#define _p_mean_0 _z(0)
#define _p_amp_1 _z(1)
#define _q_mean_2 _z(2)
#define _q_amp_3 _z(3)
#define _w_mean_4 _z(4)
#define _w_amp_5 _z(5)
#define _period_6 _z(6)
#define __block_jacobian_check_tol_7 _z(7)
#define __cs_rel_tol_8 _z(8)
#define __cs_step_size_9 _z(9)
#define __events_default_tol_10 _z(10)
#define __events_tol_factor_11 _z(11)
#define __nle_jacobian_finite_difference_delta_12 _z(12)
#define __nle_solver_default_tol_13 _z(13)
#define __nle_solver_max_residual_scaling_factor_14 _z(14)
#define __nle_solver_min_residual_scaling_factor_15 _z(15)
#define __nle_solver_min_tol_16 _z(16)
#define __nle_solver_regularization_tolerance_17 _z(17)
#define __nle_solver_step_limit_factor_18 _z(18)
#define __nle_solver_tol_factor_19 _z(19)
#define __time_events_default_tol_20 _z(20)
#define __block_solver_experimental_mode_21 _z(21)
#define __cs_experimental_mode_22 _z(22)
#define __cs_solver_23 _z(23)
#define __iteration_variable_scaling_24 _z(24)
#define __log_level_25 _z(25)
#define __nle_active_bounds_mode_26 _z(26)
#define __nle_jacobian_calculation_mode_27 _z(27)
#define __nle_jacobian_update_mode_28 _z(28)
#define __nle_solver_exit_criterion_29 _z(29)
#define __nle_solver_max_iter_30 _z(30)
#define __nle_solver_max_iter_no_jacobian_31 _z(31)
#define __residual_equation_scaling_32 _z(32)
#define __block_jacobian_check_33 _z(33)
#define __block_solver_profiling_34 _z(34)
#define __enforce_bounds_35 _z(35)
#define __nle_brent_ignore_error_36 _z(36)
#define __nle_solver_check_jac_cond_37 _z(37)
#define __nle_solver_use_last_integrator_step_38 _z(38)
#define __nle_solver_use_nominals_as_fallback_39 _z(39)
#define __rescale_after_singular_jac_40 _z(40)
#define __rescale_each_step_41 _z(41)
#define __runtime_log_to_file_42 _z(42)
#define __use_Brent_in_1d_43 _z(43)
#define __use_jacobian_equilibration_44 _z(44)
#define __use_newton_for_brent_45 _z(45)
#define _der_y_46 _z(46)
#define _y_47 _z(47)
#define _p_48 _z(48)
#define _q_49 _z(49)
#define _w_50 _z(50)
#define _a_1_51 _z(51)
#define _a_2_52 _z(52)
#define _b_1_53 _z(53)
#define _b_2_54 _z(54)
#define _c_1_55 _z(55)
#define _c_2_56 _z(56)

/* Value references the block functions report. */
#define _y_47_vref 47u
#define _p_48_vref 48u
#define _q_49_vref 49u
#define _w_50_vref 50u
#define _a_1_51_vref 51u
#define _a_2_52_vref 52u
#define _b_1_53_vref 53u
#define _b_2_54_vref 54u
#define _c_1_55_vref 55u
#define _c_2_56_vref 56u

#endif
