/* TimeEvents_model: the generated test model TimeEvents (two time events at one
 * instant in two phases, and a sample clock). The variables of the vector z by
 * name and index; sizes, tables and model functions are declared in test_model.h. */
#ifndef TIMEEVENTS_MODEL_H
#define TIMEEVENTS_MODEL_H

#include "test_model.h"

#define _t_event_0 _z(0)
#define __events_default_tol_1 _z(1)
#define __events_tol_factor_2 _z(2)
#define __nle_solver_default_tol_3 _z(3)
#define __nle_solver_tol_factor_4 _z(4)
#define __time_events_default_tol_5 _z(5)
#define __log_level_6 _z(6)
#define _repeat_phase0_7 _z(7)
#define _der_x_8 _z(8)
#define _x_9 _z(9)
#define _ticks_12 _z(12)
#define _n_phase0_13 _z(13)
#define _n_phase1_14 _z(14)
#define _seen_phase0_15 _z(15)
#define _tick_16 _z(16)
#define _in_phase0_17 _z(17)
#define _in_phase1_18 _z(18)
#define _pre_ticks_12 _pre_d(12)
#define _pre_n_phase0_13 _pre_d(13)
#define _pre_n_phase1_14 _pre_d(14)
#define _pre_tick_16 _pre_d(16)
#define _pre_in_phase0_17 _pre_d(17)
#define _pre_in_phase1_18 _pre_d(18)

#endif
