/* ExternalCooler_external: the model's external function, as a foreign library
 * would provide it: plain C, no derivative. The heat flow grows with the square of
 * the valve opening (turbulent flow through the valve):
 *   der(T) = -k (T - Ta) (1 + s^2),  der(s) = -a s. */
#include "ExternalCooler_model.h"

extern "C" int ExternalCooler_cooler(double T, double s, double k, double Ta, double a,
                                     double* der_T, double* der_s) {
    if (!(T >= 280.0 && T <= 380.0 && s >= -1.0 && s <= 1.0)) return -1;
    *der_T = -k * (T - Ta) * (1.0 + s * s);
    *der_s = -a * s;
    return 0;
}
