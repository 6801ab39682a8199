/* DistrictHeating_model: the generated test model DistrictHeating. The plant holds the
 * head H0 = Hmax*(0.75 + 0.25*sin(2*pi*time/period)) at the start of a main line of
 * DH_N consumers. Pipe i joins node i-1 to node i with resistance
 * k_i = 2/N*(1 + 0.5*sin(i)) and the smooth law q = dp/sqrt(k*(|dp| + 0.01));
 * consumer i draws scale*c_i*sqrt(max(p_i, 0)), c_i = 1/N*(1 + 0.3*cos(i)). The block
 * {p_1..p_N}: the mass balance at every node, a tridiagonal Jacobian whose pattern the
 * block declares. Outputs: the plant's flow q_plant and the head p_end at the far end;
 * the state E is the volume delivered, der(E) = q_plant. The variables of z by name
 * and index (p_i at DH_P + i - 1). */
#ifndef DISTRICTHEATING_MODEL_H
#define DISTRICTHEATING_MODEL_H

#include "test_model.h"

#define _Hmax_0 _z(0)
#define _period_1 _z(1)
#define _scale_2 _z(2)
#define __log_level_3 _z(3)
#define __block_solver_experimental_mode_4 _z(4)
#define __nle_jacobian_calculation_mode_5 _z(5)
#define _der_E_6 _z(6)
#define _E_7 _z(7)
#define _H0_8 _z(8)
#define _q_plant_9 _z(9)
#define _p_end_10 _z(10)
#define DH_P 11
#define _p(i) _z(DH_P + (i)-1)

/* Pipe law q(dp) of pipe i (1..N) and the demand coefficient of consumer i. */
double district_heating_k(int i);
double district_heating_c(int i);
double district_heating_flow(double dp, double k);

#endif
