/* norvalde_plain: the Norvalde equations in plain C, in the generated order and with
 * the same expressions, so that the results equal the unit's bit for bit. */
#include "norvalde_plain.h"

#include <math.h>

/* Computes the derivatives from the arguments alone, with no state kept between calls; the
   parameters must be filled in first. The right-hand-side wrapper only reorders the arguments and
   always reports success. */
void norvalde_plain_default_parameters(norvalde_plain_parameters* p) {
    p->Cu[0] = 1.0e7;
    p->Cu[1] = 1.674e7;
    p->Cu[2] = 2.348e7;
    p->Gh = 200.0;
    p->Gue = 150.0;
    p->Kh = 0.5;
    p->Td0 = 343.15;
    p->Tu0 = 293.15;
    p->Kc = 50.0;
    p->b = 15.0;
}

void norvalde_plain_derivatives(const norvalde_plain_parameters* p, double time, const double* s,
                                double* der) {
    const double Td = s[0], Tu1 = s[1], x1 = s[2], Tu2 = s[3], x2 = s[4], Tu3 = s[5], x3 = s[6];
    /* Stays between 0 and 9000: 4500 when Td is 2 below Td0, about 1073 when they are equal. */
    const double Qd = 4500.0 + (9000.0 * tanh(((p->Td0 - Td) * 2250.0) * 2 / 9000.0 - 1.0)) / 2.0;
    /* A smooth switch from 0 to 1: with b = 15, x1 = -0.5 gives almost 0, x1 = 0 gives 0.5 and x1
       = 0.5 almost 1. */
    const double op1 = 0.5 + tanh(((x1 * p->b) + 0.5) * 2 - 1.0) / 2.0;
    const double Qh1 = ((Td - Tu1) * p->Gh) * op1;
    const double op2 = 0.5 + tanh(((x2 * p->b) + 0.5) * 2 - 1.0) / 2.0;
    const double Qh2 = ((Td - Tu2) * p->Gh) * op2;
    const double op3 = 0.5 + tanh(((x3 * p->b) + 0.5) * 2 - 1.0) / 2.0;
    const double Qh3 = ((Td - Tu3) * p->Gh) * op3;
    /* Keep the grouping: floating-point sums depend on order in the last bits. */
    der[0] = ((-Qh2 - Qh3) + (Qd - Qh1)) / 6000000.0;
    const double Te = 8.0 * sin(6.283185307179586 * time / 86400.0) + 278.15;
    const double Que1 = (Tu1 - Te) * p->Gue;
    der[1] = (Qh1 - Que1) / p->Cu[0];
    /* With Tu1 equal to Tu0, x1 rests at -0.5 or 0.5 and is driven away from 0. A difference above
       about 0.51 forces it across. */
    der[2] = ((p->Tu0 - Tu1) + (((x1 - 0.5) * (-x1 - 0.5)) * x1 / 0.0474) * p->Kh) * p->Kc;
    const double Que2 = (Tu2 - Te) * p->Gue;
    der[3] = (Qh2 - Que2) / p->Cu[1];
    der[4] = ((p->Tu0 - Tu2) + (((x2 - 0.5) * (-x2 - 0.5)) * x2 / 0.0474) * p->Kh) * p->Kc;
    const double Que3 = (Tu3 - Te) * p->Gue;
    der[5] = (Qh3 - Que3) / p->Cu[2];
    der[6] = ((p->Tu0 - Tu3) + (((x3 - 0.5) * (-x3 - 0.5)) * x3 / 0.0474) * p->Kh) * p->Kc;
}

int norvalde_plain_rhs(double time, const double* y, double* ydot, void* user_data) {
    norvalde_plain_derivatives((const norvalde_plain_parameters*)user_data, time, y, ydot);
    return 0;
}
