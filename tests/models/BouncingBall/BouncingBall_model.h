/* BouncingBall_model: the generated test model BouncingBall (a ball falling onto a
 * floor and bouncing back with restitution e). The variables of the vector z by
 * name and index; sizes, tables and model functions are declared in test_model.h. */
#ifndef BOUNCINGBALL_MODEL_H
#define BOUNCINGBALL_MODEL_H

#include "test_model.h"

#define _h0_0 _z(0)
#define _g_1 _z(1)
#define _e_2 _z(2)
#define __events_default_tol_3 _z(3)
#define __events_tol_factor_4 _z(4)
#define __nle_solver_default_tol_5 _z(5)
#define __nle_solver_tol_factor_6 _z(6)
#define __time_events_default_tol_7 _z(7)
#define __log_level_8 _z(8)
#define _der_h_9 _z(9)
#define _der_v_10 _z(10)
#define _h_11 _z(11)
#define _v_12 _z(12)
#define _bounces_15 _z(15)
#define _sw_0_16 _z(16)
#define _pre_v_12 _pre_x(12)
#define _pre_bounces_15 _pre_d(15)
#define _pre_sw_0_16 _pre_d(16)

#endif
