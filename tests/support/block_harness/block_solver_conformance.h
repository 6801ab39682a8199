/* block_solver_conformance: the one conformance suite of the block solver kinds, run
 * by every kind on the 55 cases of the MINPACK-1 test set through the block harness,
 * the way one test_sunlinsol suite runs against every SUNDIALS linear solver. A kind's
 * test file instantiates it with the kind's expected solved set:
 *
 *   INSTANTIATE_TEST_SUITE_P(Powell, BlockSolverConformance,
 *                            ::testing::Values(kind_conformance{...}), conformance_name);
 *
 * A case is solved when the solve reports success and ||F||_2 <= 1e-8 at the iterate
 * the model holds (the test set's criterion). The expected set is either given case by
 * case or as the cases cminpack's hybrj solves (MINPACK's driver settings, run in the
 * same process) with the kind's measured exceptions removed and added. */
#ifndef BLOCK_SOLVER_CONFORMANCE_H
#define BLOCK_SOLVER_CONFORMANCE_H

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "zun_block_solver.h"

struct kind_conformance {
    const char* name;  // the instantiation's test-name suffix
    zun_block_solver_kind_t kind;
    /* The analytic Jacobian offered as the block's directional derivative. */
    bool offer_derivative = true;
    /* The expected set starts from the cases hybrj solves (else from none), ... */
    bool from_reference = false;
    /* ... without these (cases hybrj solves) and with these (cases hybrj misses when
     * from_reference). */
    std::set<std::string> minus;
    std::set<std::string> plus;
};

class BlockSolverConformance : public ::testing::TestWithParam<kind_conformance> {};

/* The kind's name in gtest's messages, instead of the parameter's bytes. */
void PrintTo(const kind_conformance& k, std::ostream* os);

/* The instantiation's name for gtest. */
std::string conformance_name(const ::testing::TestParamInfo<kind_conformance>& info);

#endif
