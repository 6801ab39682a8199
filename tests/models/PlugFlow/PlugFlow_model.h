/* PlugFlow_model: the generated test model PlugFlow (plug flow through a pipe that
 * swings back and forth, with spatialDistribution). The variables of the vector z
 * by name and index; the rest is declared in test_model.h. */
#ifndef PLUGFLOW_MODEL_H
#define PLUGFLOW_MODEL_H

#include "test_model.h"

#define _A_0 _z(0)
#define _omega_1 _z(1)
#define _T_left_2 _z(2)
#define _T_right_3 _z(3)
#define _x_init_1_4 _z(4)
#define _y_init_1_10 _z(10)
#define __log_level_16 _z(16)
#define _der_x_17 _z(17)
#define _x_18 _z(18)
#define _v_19 _z(19)
#define _T_a_20 _z(20)
#define _T_b_21 _z(21)
#define _sw_0_24 _z(24)
#define _sw_1_25 _z(25)

/* Points of the initial profile (x_init[1..6] and y_init[1..6]). */
enum { PLUGFLOW_N_PROFILE = 6 };

#endif
