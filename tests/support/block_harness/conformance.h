/* The MINPACK-1 cases through the block-solver object: one case solved with given
 * options (analytic Jacobian callback offered for the external and compressed
 * modes), judged as the test set judges (||F||_2 <= 1e-8 at the end). */
#ifndef KINSOL_CONFORMANCE_H
#define KINSOL_CONFORMANCE_H

#include "nonlinear_test_set.h"
#include "zun_block_solver.h"

struct conformance_result {
    int flag = 0;       /* the solver's result */
    int nfev = 0;       /* residual evaluations, finite-difference columns included */
    int njev = 0;       /* Jacobian evaluations */
    double norm = 0.0;  /* ||F||_2 at the iterate the model holds afterwards */
    bool solved() const { return norm <= 1e-8; }
};

conformance_result run_conformance_case(const nonlinear_test_set::test_case& c,
                                        const zun_block_solver_options_t& options,
                                        bool offer_jacobian);

#endif
