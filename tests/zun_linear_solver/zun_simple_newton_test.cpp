/* Simple Newton through the block solver object: convergence against closed-form
 * roots, no Jacobian for a solved block, and the failures: no root (101 steps), an
 * exactly singular difference Jacobian, and non-finite residuals, which must never
 * pass for a solution. */
#include <cmath>

#include "block_problem.h"

namespace {

using SimpleNewtonTest = BlockSolverTest;

block_problem scalar(std::function<double(double)> r, double start) {
    block_problem p;
    p.n = 1;
    p.model_x = {start};
    p.residual = [r](const double* x, double* out) { out[0] = r(x[0]); };
    return p;
}

TEST_F(SimpleNewtonTest, SolvedBlockNeedsNoJacobian) {
    block_problem p = scalar([](double x) { return 2.0 * x - 4.0; }, 2.0);
    zun_block_solver_t* s = make(p, ZUN_SIMPLE_NEWTON_SOLVER);
    EXPECT_EQ(s->solver, nullptr);
    p.residual_calls = 0;
    ASSERT_EQ(solve(s), 0);
    EXPECT_EQ(p.residual_calls, 1);
}

TEST_F(SimpleNewtonTest, LinearResidualConvergesInOneStep) {
    block_problem p = scalar([](double x) { return 2.0 * x - 4.0; }, 0.0);
    zun_block_solver_t* s = make(p, ZUN_SIMPLE_NEWTON_SOLVER);
    p.residual_calls = 0;
    ASSERT_EQ(solve(s), 0);
    EXPECT_NEAR(p.model_x[0], 2.0, 1e-12);
    /* residual, one difference quotient, residual, step */
    EXPECT_EQ(p.residual_calls, 4);
}

TEST_F(SimpleNewtonTest, TwoByTwoSystemConvergesToItsRoot) {
    block_problem p;
    p.n = 2;
    p.model_x = {2.0, 0.5};
    /* x0^2 + x1^2 = 2, x0 = x1: root (1, 1) */
    p.residual = [](const double* x, double* r) {
        r[0] = x[0] * x[0] + x[1] * x[1] - 2.0;
        r[1] = x[0] - x[1];
    };
    zun_block_solver_t* s = make(p, ZUN_SIMPLE_NEWTON_SOLVER);
    ASSERT_EQ(solve(s), 0);
    EXPECT_NEAR(p.model_x[0], 1.0, 1e-8);
    EXPECT_NEAR(p.model_x[1], 1.0, 1e-8);
}

TEST_F(SimpleNewtonTest, ResidualWithoutRootFailsAfter101Steps) {
    block_problem p = scalar([](double x) { return x * x + 1.0; }, 0.5);
    zun_block_solver_t* s = make(p, ZUN_SIMPLE_NEWTON_SOLVER);
    p.residual_calls = 0;
    EXPECT_EQ(solve(s), -1);
    /* 1 + 101 * (1 difference quotient + 1 at x + 1 after the step) */
    EXPECT_EQ(p.residual_calls, 1 + 101 * 3);
    EXPECT_TRUE(std::isfinite(p.model_x[0]));
}

struct failing_case {
    const char* name;
    std::function<double(double)> r;
    double start;
};

class SimpleNewtonFailureTest : public BlockSolverTest,
                                public ::testing::WithParamInterface<failing_case> {};

TEST_P(SimpleNewtonFailureTest, FailsInsteadOfReportingASolution) {
    block_problem p = scalar(GetParam().r, GetParam().start);
    zun_block_solver_t* s = make(p, ZUN_SIMPLE_NEWTON_SOLVER);
    p.residual_calls = 0;
    EXPECT_EQ(solve(s), -1);
    EXPECT_LT(p.residual_calls, 10) << "the solve stops at once";
}

INSTANTIATE_TEST_SUITE_P(
    SimpleNewton, SimpleNewtonFailureTest,
    ::testing::Values(
        /* flat around the start: the difference Jacobian is exactly 0 */
        failing_case{"singular_jacobian", [](double x) { return std::fmax(x, 1.0) - 2.0; }, 0.0},
        /* a NaN residual has a NaN norm, which compares false with any bound */
        failing_case{"nan_residual", [](double) { return NAN; }, 0.0},
        /* the first step leaves the domain: sqrt of a negative number */
        failing_case{"nan_after_step", [](double x) { return std::sqrt(x) - 0.1; }, 4.0},
        failing_case{"infinite_residual", [](double) { return INFINITY; }, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
