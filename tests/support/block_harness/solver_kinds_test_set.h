/* solver_kinds_test_set: one block solver kind on one case of the MINPACK-1 test set,
 * through the block solver object and its driver exactly as an equation block is
 * solved (default block solver options, the analytic Jacobian as the block's
 * directional derivative), with what the kind spent and where it ended. */
#ifndef SOLVER_KINDS_TEST_SET_H
#define SOLVER_KINDS_TEST_SET_H

#include <functional>
#include <string>

#include "nonlinear_test_set.h"
#include "block_harness.h"

struct kind_result {
    bool available = false;  // the kind is built into this runtime
    int rc = 0;              // zun_block_solver_solve's result
    double norm = 0.0;       // ||F||_2 at the iterate the model holds
    int fevals = 0;          // residual evaluations (finite-difference columns included)
    int jevals = 0;          // Jacobians from the block's derivative (n directional derivatives)
    int iterations = 0;      // the kind's iteration count (real-time: nbr_iterations)
    bool converged = false;  // the kind's own verdict (real-time: weighted step below 1)
    bool finite = false;     // every iteration variable the model holds is finite
    /* Success reported and ||F||_2 <= 1e-8, the test set's criterion. */
    bool solved() const { return available && rc == 0 && norm <= 1e-8; }
};

/* Runs on one runtime instance, logging filtered to errors. */
struct solver_kind_runner {
    solver_kind_runner();
    /* configure may change the default block solver options before creation;
     * offer_derivative: the analytic Jacobian as the block's directional derivative. */
    kind_result run(zun_block_solver_kind_t kind, const nonlinear_test_set::test_case& c,
                    const std::function<void(zun_block_solver_options_t&)>& configure = {},
                    bool offer_derivative = true);

    runtime_instance inst;
};

/* "Powell", "real-time", "Newton", ... */
const char* kind_name(zun_block_solver_kind_t kind);

#endif
