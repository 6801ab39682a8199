/* The Newton kind's sparse path through the block solver object. */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "district_heating.h"
#include "solver_test_problem.h"

namespace {

const int force_dense = zun_block_solver_experimental_force_dense;
const int force_sparse = zun_block_solver_experimental_force_sparse;

struct heating_case {
    int n;
    int mode;
    bool sparse;  // the path the rule must choose
};

class heating_block : public ::testing::TestWithParam<heating_case> {};

solver_test_problem heating_problem(const district_heating_network& net) {
    solver_test_problem problem(net.n);
    problem.residual = [&net](const double* x, double* f) { return net.residual(x, f); };
    problem.pattern = [&net](double** cols) { net.pattern(cols); };
    problem.start = net.start();
    std::fill(problem.nominal.begin(), problem.nominal.end(), net.H0);
    return problem;
}

TEST_P(heating_block, SolvesTheLoopOnTheChosenPath) {
    const heating_case c = GetParam();
    const district_heating_network net(c.n);
    const std::vector<double> reference = net.solve_by_shooting();
    solver_test_problem problem = heating_problem(net);
    block_solver_fixture fixture;
    fixture.options.experimental_mode = c.mode;
    ASSERT_TRUE(fixture.make(problem, ZUN_KINSOL_SOLVER));
    ASSERT_EQ(fixture.solve(), 0);
    for (int i = 0; i < c.n; ++i) EXPECT_NEAR(problem.model_x[i], reference[i], 1e-6 * net.H0) << i;
    const auto nodes = nodes_named(fixture.host.messages(), "SparseJacobian");
    ASSERT_EQ(nodes.size(), c.sparse ? 1u : 0u);
    if (c.sparse) {
        EXPECT_EQ(nodes[0], "<SparseJacobian>Sparse factorization of <value name=\"block\">\"test "
                            "block\"</value> with <value name=\"nonzeros\">" +
                                std::to_string(3 * c.n - 2) + "</value> of <value name=\"size\">" +
                                std::to_string(c.n) + "</value>");
    }
    /* A block on the sparse path never holds the dense Jacobian. */
    EXPECT_EQ(fixture.solver->J == nullptr, c.sparse && c.n >= 64);
    /* A second solve from the solution's neighbourhood (as during integration). */
    problem.model_x = problem.start;
    ASSERT_EQ(fixture.solve(1.0), 0);
    for (int i = 0; i < c.n; ++i) EXPECT_NEAR(problem.model_x[i], reference[i], 1e-6 * net.H0) << i;
}

INSTANTIATE_TEST_SUITE_P(Paths, heating_block,
                         ::testing::Values(heating_case{50, 0, false}, heating_case{50, force_sparse, true},
                                           heating_case{200, 0, true},
                                           heating_case{200, force_dense, false},
                                           heating_case{200, force_sparse, true},
                                           heating_case{200, force_dense | force_sparse, false}));

/* The rule keeps the dense path for a dense pattern and for options that need the
 * dense matrix, even when sparse is forced for the latter. */
TEST(SparsePathRule, DensePatternsAndDenseOptionsStayDense) {
    struct rule_case {
        double density_rows;  // rows per column of the declared pattern (n = 100)
        int mode;
        int update_mode;
        bool sparse;
    };
    const rule_case cases[] = {
        {10, 0, zun_reuse_jacobian_update_mode, true},    // 10%: the largest automatic density
        {11, 0, zun_reuse_jacobian_update_mode, false},   // 11%: dense
        {11, force_sparse, zun_reuse_jacobian_update_mode, true},
        {3, force_sparse, zun_broyden_jacobian_update_mode, false},
    };
    for (const auto& c : cases) {
        const int n = 100;
        solver_test_problem problem(n);
        problem.residual = [n](const double* x, double* f) {
            for (int i = 0; i < n; ++i) f[i] = x[i] - 1.0;
            return 0;
        };
        const int rows = static_cast<int>(c.density_rows);
        problem.pattern = [n, rows](double** cols) {
            for (int j = 0; j < n; ++j)
                for (int r = 0; r < rows; ++r) cols[j][(j + r) % n] = 1.0;
        };
        block_solver_fixture fixture;
        fixture.options.experimental_mode = c.mode;
        fixture.options.jacobian_update_mode = static_cast<zun_block_solver_jacobian_update_mode_t>(c.update_mode);
        ASSERT_TRUE(fixture.make(problem, ZUN_KINSOL_SOLVER));
        ASSERT_EQ(fixture.solve(), 0);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(problem.model_x[i], 1.0, 1e-9);
        EXPECT_EQ(nodes_named(fixture.host.messages(), "SparseJacobian").size(), c.sparse ? 1u : 0u)
            << c.density_rows << " " << c.mode;
        EXPECT_EQ(fixture.solver->J == nullptr, c.sparse) << c.density_rows << " " << c.mode;
    }
}

/* A Jacobian KLU finds singular goes to the dense singular handling: the
 * regularized step of the dense path, then the solve goes on sparse. */
TEST(SparsePathSingular, FallsBackToTheDenseRegularization) {
    const int n = 80;
    solver_test_problem problem(n);
    /* Pairs (a, b) = (x_2k, x_2k+1): a + b = 2 and max(a, 0.5) - max(b, 0.5) = 0, root
     * a = b = 1. At the start a = b = 0 the second row of each pair is exactly zero:
     * singular, but no column is zero, so no recomputed column can mend it. */
    problem.residual = [n](const double* x, double* f) {
        for (int k = 0; k < n; k += 2) {
            f[k] = x[k] + x[k + 1] - 2.0;
            f[k + 1] = std::fmax(x[k], 0.5) - std::fmax(x[k + 1], 0.5);
        }
        return 0;
    };
    problem.pattern = [n](double** cols) {
        for (int j = 0; j < n; ++j) {
            const int k = j - j % 2;
            cols[j][k] = cols[j][k + 1] = 1.0;
        }
    };
    std::fill(problem.start.begin(), problem.start.end(), 0.0);
    block_solver_fixture fixture;
    fixture.host.zun->zun_callbacks.log_options.log_level = 5;
    ASSERT_TRUE(fixture.make(problem, ZUN_KINSOL_SOLVER));
    ASSERT_EQ(fixture.solve(), 0);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(problem.model_x[i], 1.0, 1e-8) << i;
    const auto messages = fixture.host.messages();
    const auto singular = nodes_named(messages, "SparseSingularJacobian");
    ASSERT_FALSE(singular.empty());
    EXPECT_EQ(singular[0],
              "<SparseSingularJacobian>Sparse factorization found the Jacobian singular, using the "
              "dense singular handling in <value name=\"block\">\"test block\"</value>"
              "</SparseSingularJacobian>");
    EXPECT_FALSE(nodes_named(messages, "Regularization").empty());
    /* The dense matrices now exist for the fallback. */
    EXPECT_NE(fixture.solver->J, nullptr);
}

}  // namespace
