/* norvalde_plain: the 18 assignments of the Norvalde model as a user would write
 * them in plain C, compiled on their own (-O2, no link-time optimization) and called
 * directly: the baseline of the FMI boundary benchmarks. */
#ifndef NORVALDE_PLAIN_H
#define NORVALDE_PLAIN_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct norvalde_plain_parameters {
    double Cu[3];
    double Gh, Gue, Kh, Td0, Tu0, Kc, b;
} norvalde_plain_parameters;

/* The parameter values the unit starts with. */
void norvalde_plain_default_parameters(norvalde_plain_parameters* p);

/* Derivatives of the states Td, Tu[1], x[1], Tu[2], x[2], Tu[3], x[3] (in that order)
 * at the given time. */
void norvalde_plain_derivatives(const norvalde_plain_parameters* p, double time, const double* s,
                                double* der);

/* The same as the right-hand side of a SUNDIALS integrator: y holds the states, ydot
 * receives the derivatives, user_data points to the parameters. */
int norvalde_plain_rhs(double time, const double* y, double* ydot, void* user_data);

#ifdef __cplusplus
}
#endif

#endif
