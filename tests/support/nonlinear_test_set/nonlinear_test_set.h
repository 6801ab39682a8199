/* The MINPACK-1 test set of square nonlinear systems F(x) = 0 (Moré, Garbow and
 * Hillstrom, ACM TOMS 7(1), 1981) as MINPACK's hybrd/hybrj drivers use it: 14
 * problems, each for any size it admits, and the driver's 55 cases. Plain functions
 * on caller-owned arrays, so any solver (ours, cminpack) can call them directly. */
#ifndef NONLINEAR_TEST_SET_H
#define NONLINEAR_TEST_SET_H

#include <string>
#include <vector>

namespace nonlinear_test_set {

/* Problem numbers 1..14 in the order of the test set. */
enum {
    rosenbrock = 1,
    powell_singular = 2,
    powell_badly_scaled = 3,
    wood = 4,
    helical_valley = 5,
    watson = 6,
    chebyquad = 7,
    brown_almost_linear = 8,
    discrete_boundary_value = 9,
    discrete_integral_equation = 10,
    trigonometric = 11,
    variably_dimensioned = 12,
    broyden_tridiagonal = 13,
    broyden_banded = 14
};

/* "Rosenbrock", "Powell singular", ... for problem 1..14; "" otherwise. */
const char* problem_name(int problem);

/* F(x) into f (n entries). */
void residual(int problem, int n, const double* x, double* f);

/* The analytic Jacobian dF_i/dx_j, column-major with leading dimension n:
 * jac[i + j*n]. */
void jacobian(int problem, int n, const double* x, double* jac);

/* The start factor * x0, where x0 is the standard start; a zero standard start
 * (Watson's) becomes x_j = factor for factors other than 1. */
void start_point(int problem, int n, double factor, double* x);

/* Euclidean norm of F(x). */
double residual_norm(int problem, int n, const double* x);

struct test_case {
    int problem;
    int n;
    double factor;
    /* 0: the start is factor * x0; otherwise the seed of the factors in [0.5, 1.5)
     * that multiply each component of it. */
    unsigned perturbation = 0;
};

/* The 55 cases of MINPACK's hybrd test driver, in its order. */
const std::vector<test_case>& cases();

/* Far starts: each problem once, at its first size in the driver, from 1000 times the
 * standard start. */
const std::vector<test_case>& far_cases();

/* The 55 driver cases with perturbed starts: every component of the case's start
 * times a factor in [0.5, 1.5) from a fixed seeded generator (seed: case index + 1). */
const std::vector<test_case>& perturbed_cases();

/* The start of a case (n entries), perturbed when the case says so. */
void case_start(const test_case& c, double* x);

/* "Rosenbrock n=2 x1" style label of a case ("... x1 perturbed" for perturbed starts). */
std::string case_label(const test_case& c);

}  // namespace nonlinear_test_set

#endif
