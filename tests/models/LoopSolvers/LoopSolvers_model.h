/* LoopSolvers_model: the generated test model LoopSolvers (two algebraic loops, one
 * solved by the Powell-hybrid kind and one by the real-time kind, and the volume
 * pumped by the loop's flow). The variables of the vector z by name and index; the
 * rest is declared in test_model.h. */
#ifndef LOOPSOLVERS_MODEL_H
#define LOOPSOLVERS_MODEL_H

#include "test_model.h"

#define _k_0 _z(0)
#define _r_1 _z(1)
#define __log_level_2 _z(2)
#define _der_V_3 _z(3)
#define _V_4 _z(4)
#define _x_5 _z(5)
#define _y_6 _z(6)
#define _m_7 _z(7)

#endif
