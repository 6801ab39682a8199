/* hybrd and hybrj on the test set: the residual and Jacobian callbacks cminpack calls
 * (they catch everything: nothing unwinds through the C library). */
#include "nonlinear_test_set_cminpack.h"

#include <cmath>

#include <cminpack-1/cminpack.h>

namespace nonlinear_test_set {

namespace {

// Runs cminpack's hybrd and hybrj on one case of the test set and hands back the final point with
// its residual norm. Each run builds the case's start, lends the solver work arrays sized for n,
// and passes the problem number through the opaque pointer to a callback that evaluates the
// residual or the Jacobian. A callback that catches an exception returns -1, and a negative value
// tells cminpack to stop.
struct problem_data {
    int problem;
};

int fcn(void* p, int n, const double* x, double* fvec, int /*iflag*/)
{
    try {
        residual(static_cast<problem_data*>(p)->problem, n, x, fvec);
        return 0;
    } catch (...) {
        return -1;
    }
}

int fcnder(void* p, int n, const double* x, double* fvec, double* fjac, int ldfjac, int iflag)
{
    try {
        const int problem = static_cast<problem_data*>(p)->problem;
        if (iflag == 1) {
            residual(problem, n, x, fvec);
        } else if (iflag == 2) {
            // The test set stores columns n apart, cminpack expects them ldfjac apart, so the
            // matrix is built in a buffer and copied entry by entry: for n = 2 and ldfjac = 3,
            // jac[2] goes to fjac[3].
            std::vector<double> jac(static_cast<size_t>(n) * n);
            jacobian(problem, n, x, jac.data());
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    fjac[i + j * ldfjac] = jac[i + j * n];
                }
            }
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

double norm2(const std::vector<double>& v)
{
    double s = 0.0;
    for (double e : v) {
        s += e * e;
    }
    return std::sqrt(s);
}

}  // namespace

reference_result run_hybrd(const test_case& c)
{
    const int n = c.n;
    reference_result r;
    r.x.resize(n);
    case_start(c, r.x.data());
    std::vector<double> fvec(n), diag(n, 1.0), fjac(static_cast<size_t>(n) * n),
        rr(static_cast<size_t>(n) * (n + 1) / 2), qtf(n), wa1(n), wa2(n), wa3(n), wa4(n);
    problem_data p{c.problem};
    r.info = hybrd(fcn, &p, n, r.x.data(), fvec.data(), std::sqrt(2.220446049250313e-16),
                   200 * (n + 1), n - 1, n - 1, 0.0, diag.data(), 2, 100.0, 0, &r.nfev, fjac.data(),
                   n, rr.data(), static_cast<int>(rr.size()), qtf.data(), wa1.data(), wa2.data(),
                   wa3.data(), wa4.data());
    // The norm is taken from a fresh evaluation at the returned point, so it does not depend on
    // what the solver left in fvec; nfev does not count this call.
    residual(c.problem, n, r.x.data(), fvec.data());
    r.norm = norm2(fvec);
    return r;
}

reference_result run_hybrj(const test_case& c)
{
    const int n = c.n;
    reference_result r;
    r.x.resize(n);
    case_start(c, r.x.data());
    std::vector<double> fvec(n), diag(n, 1.0), fjac(static_cast<size_t>(n) * n),
        rr(static_cast<size_t>(n) * (n + 1) / 2), qtf(n), wa1(n), wa2(n), wa3(n), wa4(n);
    problem_data p{c.problem};
    r.info = hybrj(fcnder, &p, n, r.x.data(), fvec.data(), fjac.data(), n,
                   std::sqrt(2.220446049250313e-16), 100 * (n + 1), diag.data(), 2, 100.0, 0,
                   &r.nfev, &r.njev, rr.data(), static_cast<int>(rr.size()), qtf.data(),
                   wa1.data(), wa2.data(), wa3.data(), wa4.data());
    residual(c.problem, n, r.x.data(), fvec.data());
    r.norm = norm2(fvec);
    return r;
}

}  // namespace nonlinear_test_set
