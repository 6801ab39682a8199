/* VariablePipe_model: the generated test model VariablePipe (a supply pipe whose
 * transport time follows a rising flow). The variables of the vector z by name and
 * index; the rest is declared in test_model.h. */
#ifndef VARIABLEPIPE_MODEL_H
#define VARIABLEPIPE_MODEL_H

#include "test_model.h"

#define _q0_0 _z(0)
#define _a_1 _z(1)
#define _V_2 _z(2)
#define _tau_max_3 _z(3)
#define _T_mean_4 _z(4)
#define _T_amp_5 _z(5)
#define _period_6 _z(6)
#define _t_step_7 _z(7)
#define _T_step_8 _z(8)
#define __log_level_9 _z(9)
#define _der_X_10 _z(10)
#define _X_11 _z(11)
#define _q_12 _z(12)
#define _tau_13 _z(13)
#define _T_in_14 _z(14)
#define _T_out_15 _z(15)
#define _sw_0_18 _z(18)
#define _sw_1_19 _z(19)
#define _sw_2_20 _z(20)

#endif
