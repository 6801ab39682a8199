/* Pendulum_model: the generated test model Pendulum (a planar pendulum in Cartesian
 * coordinates after index reduction, with one dynamic state set over x and y). The
 * variables of the vector z by name and index; the rest is declared in
 * test_model.h. */
#ifndef PENDULUM_MODEL_H
#define PENDULUM_MODEL_H

#include "test_model.h"

#define _L_0 _z(0)
#define _g_1 _z(1)
#define _phi0_2 _z(2)
#define __log_level_3 _z(3)
#define _der_ds_position_4 _z(4)
#define _der_ds_velocity_5 _z(5)
#define _ds_position_6 _z(6)
#define _ds_velocity_7 _z(7)
#define _x_8 _z(8)
#define _y_9 _z(9)
#define _vx_10 _z(10)
#define _vy_11 _z(11)
#define _ds_algebraic_12 _z(12)
#define _phi_13 _z(13)
#define _E_14 _z(14)
#define _x_side_17 _z(17)
#define _x_is_state_18 _z(18)

/* Value references of the state set's variables and its ds variables. */
enum {
    PENDULUM_VR_X = 8,
    PENDULUM_VR_Y = 9,
    PENDULUM_VR_DS_POSITION = 6,
    PENDULUM_VR_DS_ALGEBRAIC = 12
};

#endif
