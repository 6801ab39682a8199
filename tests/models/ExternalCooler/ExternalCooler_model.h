/* ExternalCooler_model: the generated test model ExternalCooler (a hot body cooled
 * through a valve whose opening s relaxes to zero; both derivatives come from an
 * external function that has no generated derivative). The variables of the vector
 * z by name and index; sizes and model functions are declared in test_model.h. */
#ifndef EXTERNALCOOLER_MODEL_H
#define EXTERNALCOOLER_MODEL_H

#include "test_model.h"

#define _k_0 _z(0)
#define _Ta_1 _z(1)
#define _a_2 _z(2)
#define __log_level_3 _z(3)
#define _der_T_4 _z(4)
#define _der_s_5 _z(5)
#define _T_6 _z(6)
#define _s_7 _z(7)

/* The seed (and result) of the variable at index i of z. */
#define _dz(i) ((*(zun->dz))[(i)-zun->offs_real_dx])

/* The external function: (der(T), der(s)) for the state (T, s) and parameters. It is
 * defined only on the declared state ranges T in [280, 380] and s in [-1, 1] and
 * returns non-zero outside them. */
extern "C" int ExternalCooler_cooler(double T, double s, double k, double Ta, double a,
                                     double* der_T, double* der_s);

#endif
