/* SupplyPipe_model: the generated test model SupplyPipe (a district-heating supply
 * pipe whose outlet temperature is the inlet temperature delayed by a fixed
 * transport time). The variables of the vector z by name and index; the rest is
 * declared in test_model.h. */
#ifndef SUPPLYPIPE_MODEL_H
#define SUPPLYPIPE_MODEL_H

#include "test_model.h"

#define _tau_0 _z(0)
#define _T_mean_1 _z(1)
#define _T_amp_2 _z(2)
#define _period_3 _z(3)
#define _t_step_4 _z(4)
#define _T_step_5 _z(5)
#define _T_return_6 _z(6)
#define __log_level_7 _z(7)
#define _der_Q_8 _z(8)
#define _Q_9 _z(9)
#define _T_in_10 _z(10)
#define _T_out_11 _z(11)
#define _sw_0_14 _z(14)

#endif
