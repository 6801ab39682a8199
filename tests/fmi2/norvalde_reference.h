/* norvalde_reference: the 18 derivative assignments of the Norvalde model written
 * directly in C++ (same expressions, same order), the reference that the unit's
 * results are compared with bit for bit. */
#ifndef NORVALDE_REFERENCE_H
#define NORVALDE_REFERENCE_H

#include <cmath>

struct norvalde_parameters {
    double Cu[3] = {1.0e7, 1.674e7, 2.348e7};
    double Gh = 200.0;
    double Gue = 150.0;
    double Kh = 0.5;
    double Td0 = 343.15;
    double Tu0 = 293.15;
    double Kc = 50.0;
    double b = 15.0;
};

/* States and derivatives in state order Td, Tu[1], x[1], Tu[2], x[2], Tu[3], x[3]. */
inline void norvalde_reference_derivatives(const norvalde_parameters& p, double time,
                                           const double* s, double* der) {
    const double Td = s[0];
    const double Tu[3] = {s[1], s[3], s[5]};
    const double x[3] = {s[2], s[4], s[6]};
    const double Qd =
        4500.0 + (9000.0 * std::tanh((((p.Td0 - Td) * 2250.0) * 2) / 9000.0 - 1.0)) / 2.0;
    double op[3];
    double Qh[3];
    for (int i = 0; i < 3; ++i) {
        op[i] = 0.5 + std::tanh(((x[i] * p.b) + 0.5) * 2 - 1.0) / 2.0;
        Qh[i] = ((Td - Tu[i]) * p.Gh) * op[i];
    }
    der[0] = ((-Qh[1] - Qh[2]) + (Qd - Qh[0])) / 6000000.0;
    const double Te = 8.0 * std::sin((6.283185307179586 * time) / 86400.0) + 278.15;
    for (int i = 0; i < 3; ++i) {
        const double Que = (Tu[i] - Te) * p.Gue;
        der[1 + 2 * i] = (Qh[i] - Que) / p.Cu[i];
        der[2 + 2 * i] =
            ((p.Tu0 - Tu[i]) + ((((x[i] - 0.5) * (-x[i] - 0.5)) * x[i]) / 0.0474) * p.Kh) * p.Kc;
    }
}

#endif
