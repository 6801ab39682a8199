/* SteadyStart_model: the generated test model SteadyStart, which starts in steady
 * state: the initial equations der(x1) = der(x2) = der(y) = 0 determine the states
 * through two initialization blocks (linear in x1, x2; simple Newton in y) of
 *   der(x1) = -a11*x1 + a12*x2 + b1*u;  der(x2) = a21*x1 - a22*x2 + b2*u;
 *   der(y) = k - y^3.
 * The variables of the vector z by name and index. */
#ifndef STEADYSTART_MODEL_H
#define STEADYSTART_MODEL_H

#include "test_model.h"

#define _a11_0 _z(0)
#define _a12_1 _z(1)
#define _a21_2 _z(2)
#define _a22_3 _z(3)
#define _b1_4 _z(4)
#define _b2_5 _z(5)
#define _u_6 _z(6)
#define _k_7 _z(7)
#define __log_level_8 _z(8)
#define _der_x1_9 _z(9)
#define _der_x2_10 _z(10)
#define _der_y_11 _z(11)
#define _x1_12 _z(12)
#define _x2_13 _z(13)
#define _y_14 _z(14)

#endif
