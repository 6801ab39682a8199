/* SingularLinear_model: the generated test model SingularLinear, a linear block
 *   x1 + x2 = u,  x1 + c*x2 = q*u,  u = V*(1 + time),  c = 1 + k*max(t_s - time, 0)
 * whose coefficient matrix turns singular at t_s: consistent for q = 1 (minimum-norm
 * solution), inconsistent otherwise; and the state y with der(y) = x1 + x2 - y. The
 * variables of the vector z by name and index. */
#ifndef SINGULARLINEAR_MODEL_H
#define SINGULARLINEAR_MODEL_H

#include "test_model.h"

#define _V_0 _z(0)
#define _t_s_1 _z(1)
#define _q_2 _z(2)
#define _k_3 _z(3)
#define __log_level_4 _z(4)
#define _der_y_5 _z(5)
#define _y_6 _z(6)
#define _u_7 _z(7)
#define _c_8 _z(8)
#define _x1_9 _z(9)
#define _x2_10 _z(10)

#endif
