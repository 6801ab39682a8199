/* HardBlocks_model: the generated test model HardBlocks, three Newton-kind blocks that
 * take the solver's hard paths on purpose:
 *   block 0: x*y = 1, x = y from (0, 0), where the Jacobian is singular (regularized);
 *   block 1: a^2 = 1, c = a with a in [0, 1] from a = 0.5: the root lies on the active
 *            upper bound and the first Newton step overshoots it;
 *   block 2: sqrt(u) = g, v = u with g = 2 + 0.5*sin(time) from u = 100, whose first
 *            step lands where the residual is NaN (u < 0);
 *   block 3: w^2 + time - 4 = 0 from w = 1, whose root disappears after time 4: the
 *            solve fails there and succeeds again at earlier times;
 * and the state s with der(s) = x + a + u - s. The variables of z by name and index. */
#ifndef HARDBLOCKS_MODEL_H
#define HARDBLOCKS_MODEL_H

#include "test_model.h"

#define __log_level_0 _z(0)
#define _der_s_1 _z(1)
#define _s_2 _z(2)
#define _x_3 _z(3)
#define _y_4 _z(4)
#define _a_5 _z(5)
#define _c_6 _z(6)
#define _u_7 _z(7)
#define _v_8 _z(8)
#define _g_9 _z(9)
#define _w_10 _z(10)

#endif
