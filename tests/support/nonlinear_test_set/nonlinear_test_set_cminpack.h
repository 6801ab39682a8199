/* cminpack's hybrd (finite-difference Jacobian) and hybrj (analytic Jacobian) called
 * directly on a case of the test set with MINPACK's driver settings: the reference
 * every solver of the runtime is compared with. */
#ifndef NONLINEAR_TEST_SET_CMINPACK_H
#define NONLINEAR_TEST_SET_CMINPACK_H

#include <vector>

#include "nonlinear_test_set.h"

namespace nonlinear_test_set {

struct reference_result {
    int info = 0;        // cminpack's return value
    int nfev = 0;        // residual evaluations, finite-difference columns included
    int njev = 0;        // Jacobian evaluations (hybrj only)
    double norm = 0.0;   // ||F||_2 at the end
    std::vector<double> x;
    bool solved() const { return norm <= 1e-8; }
};

/* xtol = sqrt(eps), maxfev = 200 (n+1), ml = mu = n-1, epsfcn = 0, mode 2 with unit
 * diag, factor 100. */
reference_result run_hybrd(const test_case& c);
/* xtol = sqrt(eps), maxfev = 100 (n+1), mode 2 with unit diag, factor 100. */
reference_result run_hybrj(const test_case& c);

}  // namespace nonlinear_test_set

#endif
