/* BlockDerivatives_model: the generated test model BlockDerivatives, which provides
 * directional derivatives through two equation blocks:
 *   linear block in (a, b):  a + b = s1,  a + k*b = s1 + (k - 1)*s2
 *     (regular for k != 1: a = s1 - s2, b = s2; singular but consistent for k = 1);
 *   nonlinear block in w (simple Newton):  w^3 + w = a + 2*b;
 *   der(s1) = -s1 + w;  der(s2) = -2*s2 + a*b.
 * The variables of the vector z by name and index; _dz gives a variable's entry in
 * the directional-derivative vector. */
#ifndef BLOCKDERIVATIVES_MODEL_H
#define BLOCKDERIVATIVES_MODEL_H

#include "test_model.h"

#define _k_0 _z(0)
#define __log_level_1 _z(1)
#define _der_s1_2 _z(2)
#define _der_s2_3 _z(3)
#define _s1_4 _z(4)
#define _s2_5 _z(5)
#define _a_6 _z(6)
#define _b_7 _z(7)
#define _w_8 _z(8)

#define _dz(i) ((*(zun->dz))[(i)-zun->offs_real_dx])

#endif
