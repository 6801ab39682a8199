/* block_solver_conformance: the suite's tests. */
#include "block_solver_conformance.h"

#include <cmath>

#include "nonlinear_test_set_cminpack.h"
#include "solver_kinds_test_set.h"

namespace nts = nonlinear_test_set;

void PrintTo(const kind_conformance& k, std::ostream* os) { *os << k.name; }

std::string conformance_name(const ::testing::TestParamInfo<kind_conformance>& info) {
    return info.param.name;
}

/* Every case solved exactly when the kind's expected set holds it; a reported success
 * leaves finite iteration variables in the model. */
TEST_P(BlockSolverConformance, SolvesExactlyItsExpectedSet) {
    const kind_conformance& k = GetParam();
    solver_kind_runner runner;
    int solved = 0, expected = 0;
    for (const nts::test_case& c : nts::cases()) {
        const std::string label = nts::case_label(c);
        const bool in_expected =
            k.plus.count(label) > 0 ||
            (k.from_reference && k.minus.count(label) == 0 && nts::run_hybrj(c).solved());
        const kind_result r = runner.run(k.kind, c, {}, k.offer_derivative);
        ASSERT_TRUE(r.available) << kind_name(k.kind);
        solved += r.solved();
        expected += in_expected;
        EXPECT_EQ(r.solved(), in_expected) << label << ": rc " << r.rc << ", norm " << r.norm
                                           << (in_expected ? " (expected)" : "");
        if (r.rc == 0) {
            EXPECT_TRUE(r.finite) << label;
        }
    }
    EXPECT_EQ(solved, expected);
}

/* The exceptions name cases of the test set, and the reference decides them as they
 * say: every removed case is one hybrj solves, every added one (from the reference) one
 * it misses. */
TEST_P(BlockSolverConformance, ExceptionsAgreeWithTheReference) {
    const kind_conformance& k = GetParam();
    size_t minus_seen = 0, plus_seen = 0;
    for (const nts::test_case& c : nts::cases()) {
        const std::string label = nts::case_label(c);
        const bool in_minus = k.minus.count(label) > 0, in_plus = k.plus.count(label) > 0;
        minus_seen += in_minus;
        plus_seen += in_plus;
        if (!in_minus && !(in_plus && k.from_reference)) continue;
        const bool reference = nts::run_hybrj(c).solved();
        if (in_minus) {
            EXPECT_TRUE(reference) << label;
        }
        if (in_plus && k.from_reference) {
            EXPECT_FALSE(reference) << label;
        }
    }
    EXPECT_EQ(minus_seen, k.minus.size());
    EXPECT_EQ(plus_seen, k.plus.size());
    EXPECT_TRUE(k.from_reference || k.minus.empty());
}
