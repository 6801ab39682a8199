/* ColebrookPipe_model: the generated test model ColebrookPipe (a pump filling a tank through a
 * rough pipe whose Darcy friction factor follows the Colebrook-White equation). The variables of
 * the vector z by name and index; the rest is declared in test_model.h. */
#ifndef COLEBROOKPIPE_MODEL_H
#define COLEBROOKPIPE_MODEL_H

#include "test_model.h"

/* Gives every scalar of the model a fixed slot in z, through which the equations, the friction
   block and the start values share their data. Parameters come first, then runtime options,
   derivatives, states and the other continuous variables. The number in a name repeats its slot,
   so moving a variable means changing its name, its index, the category sizes and the option value
   references together. */
#define _D_0 _z(0)
#define _L_1 _z(1)
#define _roughness_2 _z(2)
#define _rho_3 _z(3)
#define _mu_4 _z(4)
#define _g_5 _z(5)
#define _Q_mean_6 _z(6)
#define _Q_amp_7 _z(7)
#define _period_8 _z(8)
#define _A_9 _z(9)
/* The options fill slots 10 to 48 grouped by type: reals to 23, integers 24 to 35, booleans 36 to
   48. */
#define __block_jacobian_check_tol_10 _z(10)
#define __cs_rel_tol_11 _z(11)
#define __cs_step_size_12 _z(12)
#define __events_default_tol_13 _z(13)
#define __events_tol_factor_14 _z(14)
#define __nle_jacobian_finite_difference_delta_15 _z(15)
#define __nle_solver_default_tol_16 _z(16)
#define __nle_solver_max_residual_scaling_factor_17 _z(17)
#define __nle_solver_min_residual_scaling_factor_18 _z(18)
#define __nle_solver_min_tol_19 _z(19)
#define __nle_solver_regularization_tolerance_20 _z(20)
#define __nle_solver_step_limit_factor_21 _z(21)
#define __nle_solver_tol_factor_22 _z(22)
#define __time_events_default_tol_23 _z(23)
#define __block_solver_experimental_mode_24 _z(24)
#define __cs_experimental_mode_25 _z(25)
#define __cs_solver_26 _z(26)
#define __iteration_variable_scaling_27 _z(27)
#define __log_level_28 _z(28)
#define __nle_active_bounds_mode_29 _z(29)
#define __nle_jacobian_calculation_mode_30 _z(30)
#define __nle_jacobian_update_mode_31 _z(31)
#define __nle_solver_exit_criterion_32 _z(32)
#define __nle_solver_max_iter_33 _z(33)
#define __nle_solver_max_iter_no_jacobian_34 _z(34)
#define __residual_equation_scaling_35 _z(35)
#define __block_jacobian_check_36 _z(36)
#define __block_solver_profiling_37 _z(37)
#define __enforce_bounds_38 _z(38)
#define __nle_brent_ignore_error_39 _z(39)
#define __nle_solver_check_jac_cond_40 _z(40)
#define __nle_solver_use_last_integrator_step_41 _z(41)
#define __nle_solver_use_nominals_as_fallback_42 _z(42)
#define __rescale_after_singular_jac_43 _z(43)
#define __rescale_each_step_44 _z(44)
#define __runtime_log_to_file_45 _z(45)
#define __use_Brent_in_1d_46 _z(46)
#define __use_jacobian_equilibration_47 _z(47)
#define __use_newton_for_brent_48 _z(48)
/* The derivatives stand in the same order as the states in slots 51 and 52, so der(h) pairs with h
   and der(E) with E. */
#define _der_h_49 _z(49)
#define _der_E_50 _z(50)
#define _h_51 _z(51)
#define _E_52 _z(52)
#define _Q_53 _z(53)
#define _Re_54 _z(54)
#define _f_55 _z(55)
#define _dp_56 _z(56)
#define _H_57 _z(57)

/* Value references the block functions report. */
#define _h_51_vref 51u
#define _E_52_vref 52u
#define _Q_53_vref 53u
#define _Re_54_vref 54u
/* The friction block reports this for both its iteration variable and its residual. A real
   variable's reference is its plain slot number, without type bits. */
#define _f_55_vref 55u
#define _dp_56_vref 56u
#define _H_57_vref 57u

#endif
