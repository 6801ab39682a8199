/* ColebrookPipe_model: the generated test model ColebrookPipe. Water through a pipe
 * at the velocity v = v0*(1 + 0.5*sin(time)); the Darcy friction factor f from the
 * implicit Colebrook-White equation (a one-variable block, Brent method):
 *   1/sqrt(f) = -2*log10(roughness/(3.7*D) + 2.51/(Re*sqrt(f))), Re = rho*v*D/mu;
 * the pressure drop dp = f*L/D*rho*v^2/2 and the pumping energy der(E) = dp*v*pi*D^2/4.
 * The variables of z by name and index. */
#ifndef COLEBROOKPIPE_MODEL_H
#define COLEBROOKPIPE_MODEL_H

#include "test_model.h"

#define _D_0 _z(0)
#define _roughness_1 _z(1)
#define _L_2 _z(2)
#define _rho_3 _z(3)
#define _mu_4 _z(4)
#define _v0_5 _z(5)
#define __log_level_6 _z(6)
#define __use_Brent_in_1d_7 _z(7)
#define _der_E_8 _z(8)
#define _E_9 _z(9)
#define _v_10 _z(10)
#define _Re_11 _z(11)
#define _f_12 _z(12)
#define _dp_13 _z(13)

#endif
