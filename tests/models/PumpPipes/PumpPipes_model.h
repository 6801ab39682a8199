/* PumpPipes_model: the generated test model PumpPipes. A pump whose shut-off head
 * H0 = Hmax*(0.5 + 0.5*sin(2*pi*time/period)) follows a daily-like cycle feeds three
 * parallel pipes that rise by z_i into a tank of area A with level h (the state),
 * drained by qout = c_out*sqrt(h). Each pipe has a check valve with a small leakage
 * conductance: k_i*q_i*|q_i| + c_leak*q_i = max(H - h - z_i, 0), so a pipe whose head
 * difference turns negative closes (q_i = 0). The pump head H = H0 - kp*(q1+q2+q3)^2.
 * The block {q1, q2, q3, H}: four unknowns, flows bounded to [0, 1]. The variables of z
 * by name and index. */
#ifndef PUMPPIPES_MODEL_H
#define PUMPPIPES_MODEL_H

#include "test_model.h"

#define _kp_0 _z(0)
#define _k1_1 _z(1)
#define _k2_2 _z(2)
#define _k3_3 _z(3)
#define _c_leak_4 _z(4)
#define _z1_5 _z(5)
#define _z2_6 _z(6)
#define _z3_7 _z(7)
#define _A_8 _z(8)
#define _c_out_9 _z(9)
#define _Hmax_10 _z(10)
#define _period_11 _z(11)
#define __log_level_12 _z(12)
#define _der_h_13 _z(13)
#define _h_14 _z(14)
#define _H0_15 _z(15)
#define _q1_16 _z(16)
#define _q2_17 _z(17)
#define _q3_18 _z(18)
#define _H_19 _z(19)
#define _qout_20 _z(20)

#endif
