/* NewtonBlocks_model: the generated test model NewtonBlocks, three small nonlinear
 * blocks solved by simple Newton:
 *   block 0: x1^2 + x2^2 = r^2, x2 = m*x1 with r = 1 + 0.5*sin(time) (always solvable);
 *   block 1: y^2 + p = 0 with p = p0 + p_rate*time (no root once p > 0);
 *   block 2: sat(w) = target with sat the clamp to [-1, 1] and target = w0 + w_rate*time
 *            (the difference Jacobian is exactly singular once |w| > 1);
 * and the state z with der(z) = x1 + x2 - z. The variables of z by name and index. */
#ifndef NEWTONBLOCKS_MODEL_H
#define NEWTONBLOCKS_MODEL_H

#include "test_model.h"

#define _m_0 _z(0)
#define _p0_1 _z(1)
#define _p_rate_2 _z(2)
#define _w0_3 _z(3)
#define _w_rate_4 _z(4)
#define __log_level_5 _z(5)
#define _der_z_6 _z(6)
#define _z_7 _z(7)
#define _r_8 _z(8)
#define _x1_9 _z(9)
#define _x2_10 _z(10)
#define _y_11 _z(11)
#define _w_12 _z(12)
#define _p_13 _z(13)
#define _target_14 _z(14)

#endif
