/* The Newton solver's steps at a singular Jacobian: the first singular
 * factorization regularizes, a second one in a row takes the minimum-norm step. */
#include <gtest/gtest.h>

#include <string>

#include "block_harness.h"
#include "kinsol_log_lines.h"

namespace {

const std::string regularize =
    "<Regularization category=\"warning\">Singular Jacobian detected when factorizing in "
    "linear solver. Will try to regularize the equations in <value name=\"block\">\"block "
    "1\"</value>";
const std::string minimum_norm =
    "<MinimumNorm category=\"warning\">Singular Jacobian detected when factorizing in linear "
    "solver. Will try to find the minimum norm solution in <value name=\"block\">\"block "
    "1\"</value></MinimumNorm>";

/* x0 + x1 = 2 written twice (the second row is twice the first): the Jacobian is
 * singular everywhere and the roots are the line x0 + x1 = 2. Both singular steps
 * move along the row direction (1, 1), so the root reached from (u, v) is the
 * projection (u + t, v + t) with t = (2 - u - v) / 2. */
block_problem dependent_rows(double u, double v) {
    block_problem p;
    p.n = 2;
    p.residual = [](const double* x, double* f) {
        f[0] = x[0] + x[1] - 2.0;
        f[1] = 2.0 * x[0] + 2.0 * x[1] - 4.0;
        return 0;
    };
    p.jacobian = [](const double*, double* j) {
        j[0] = 1.0;
        j[1] = 2.0;
        j[2] = 1.0;
        j[3] = 2.0;
    };
    p.start = {u, v};
    return p;
}

zun_block_solver_options_t external_jacobian() {
    zun_block_solver_options_t o = block_harness::default_options();
    o.jacobian_calculation_mode = zun_calculate_externally_jacobian_calculation_mode;
    return o;
}

}  // namespace

/* The regularized step solves (J^T Df^2 J + S^2) p = J^T Df^2 b: on the consistent
 * rank-one system it falls short of the line of roots, so the Jacobian at its end is
 * singular again and the minimum-norm step follows; that step lands on the
 * projection exactly. Event letters of the progress table: iteration 1 shows the
 * initial Jacobian, the scaling and 'r'; iteration 2 the repeated setup, the new
 * Jacobian and 'm'. */
TEST(KinsolSingularStep, SecondSingularFactorizationTakesTheMinimumNormStep) {
    struct start {
        double u, v;
    };
    for (const start& s : {start{3.0, -5.0}, start{0.0, 0.0}, start{-1.0, 7.5}}) {
        block_harness h(dependent_rows(s.u, s.v), external_jacobian(), 4);
        EXPECT_EQ(h.solve(), 0) << s.u << " " << s.v;
        const double t = (2.0 - s.u - s.v) / 2.0;
        EXPECT_NEAR(h.model_x()[0], s.u + t, 1e-12) << s.u << " " << s.v;
        EXPECT_NEAR(h.model_x()[1], s.v + t, 1e-12) << s.u << " " << s.v;
        EXPECT_EQ(count_lines(h.lines, regularize), 1) << s.u << " " << s.v;
        EXPECT_EQ(count_lines(h.lines, minimum_norm), 1) << s.u << " " << s.v;
        EXPECT_TRUE(h.contains("<value name=\"message\">\"   1Jsr  ")) << s.u << " " << s.v;
        EXPECT_TRUE(h.contains("<value name=\"message\">\"   2xJm  ")) << s.u << " " << s.v;
    }
}
