/* The Newton kind's sparse path through the block solver object. */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "block_harness.h"
#include "district_heating.h"
#include "zun_kinsol_solver.h"
#include "zun_kinsol_sparse.h"

namespace {

const int force_dense = zun_block_solver_experimental_force_dense;
const int force_sparse = zun_block_solver_experimental_force_sparse;

struct heating_case {
    int n;
    int mode;
    bool sparse;  // the path the rule must choose
};

class heating_block : public ::testing::TestWithParam<heating_case> {};

block_problem heating_problem(const district_heating_network& net) {
    block_problem problem(net.n);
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
    block_problem problem = heating_problem(net);
    block_solver_fixture fixture;
    fixture.options.experimental_mode = c.mode;
    ASSERT_TRUE(fixture.make(problem, ZUN_KINSOL_SOLVER));
    ASSERT_EQ(fixture.solve(), 0);
    for (int i = 0; i < c.n; ++i) EXPECT_NEAR(problem.model_x[i], reference[i], 1e-6 * net.H0) << i;
    const auto nodes = nodes_named(fixture.host.messages(), "SparseJacobian");
    ASSERT_EQ(nodes.size(), c.sparse ? 1u : 0u);
    if (c.sparse) {
        EXPECT_EQ(nodes[0],
                  "<SparseJacobian>Sparse factorization of <value name=\"block\">\"test "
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
                         ::testing::Values(heating_case{50, 0, false},
                                           heating_case{50, force_sparse, true},
                                           heating_case{200, 0, true},
                                           heating_case{200, force_dense, false},
                                           heating_case{200, force_sparse, true},
                                           heating_case{200, force_dense | force_sparse, false}));

/* The rule keeps the dense path for a dense pattern and for options that need the
 * dense matrix, even when sparse is forced for the latter. */
TEST(SparsePathRule, DensePatternsAndDenseOptionsStayDense) {
    using configure = void (*)(zun_block_solver_options_t&);
    struct rule_case {
        const char* what;
        int rows;  // rows per column of the declared pattern (n = 100)
        configure set;
        bool sparse;
    };
    const rule_case cases[] = {
        {"10%: the largest automatic density", 10, [](zun_block_solver_options_t&) {}, true},
        {"11%: dense", 11, [](zun_block_solver_options_t&) {}, false},
        {"11%, forced", 11, [](auto& o) { o.experimental_mode = force_sparse; }, true},
        {"compressed differences", 3,
         [](auto& o) { o.jacobian_calculation_mode = zun_compression_jacobian_calculation_mode; },
         true},
        {"Broyden", 3,
         [](auto& o) {
             o.experimental_mode = force_sparse;
             o.jacobian_update_mode = zun_broyden_jacobian_update_mode;
         },
         false},
        {"modified BFGS", 3,
         [](auto& o) {
             o.experimental_mode = force_sparse | zun_block_solver_experimental_use_modifiedBFGS;
         },
         false},
        {"central differences", 3,
         [](auto& o) {
             o.experimental_mode = force_sparse;
             o.jacobian_calculation_mode = zun_central_diffs_jacobian_calculation_mode;
         },
         false},
        {"Jacobian check", 3,
         [](auto& o) {
             o.experimental_mode = force_sparse;
             o.block_jacobian_check = 1;
         },
         false},
        {"condition diagnostic", 3,
         [](auto& o) {
             o.experimental_mode = force_sparse;
             o.check_jac_cond_flag = 1;
         },
         false},
    };
    for (const auto& c : cases) {
        const int n = 100;
        block_problem problem(n);
        problem.residual = [n](const double* x, double* f) {
            for (int i = 0; i < n; ++i) f[i] = x[i] - 1.0;
            return 0;
        };
        const int rows = c.rows;
        problem.pattern = [n, rows](double** cols) {
            for (int j = 0; j < n; ++j)
                for (int r = 0; r < rows; ++r) cols[j][(j + r) % n] = 1.0;
        };
        block_solver_fixture fixture;
        c.set(fixture.options);
        ASSERT_TRUE(fixture.make(problem, ZUN_KINSOL_SOLVER));
        ASSERT_EQ(fixture.solve(), 0);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(problem.model_x[i], 1.0, 1e-9);
        EXPECT_EQ(nodes_named(fixture.host.messages(), "SparseJacobian").size(), c.sparse ? 1u : 0u)
            << c.what;
        EXPECT_EQ(fixture.solver->J == nullptr, c.sparse) << c.what;
    }
}

/* A Jacobian KLU finds singular goes to the dense singular handling: the
 * regularized step of the dense path, then the solve goes on sparse. */
TEST(SparsePathSingular, FallsBackToTheDenseRegularization) {
    const int n = 80;
    block_problem problem(n);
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

namespace {

/* x_i - 0.25 = 0 with a diagonal pattern, n = 80, started at 0.5. */
block_problem diagonal_problem(int n) {
    block_problem problem(n);
    problem.pattern = [n](double** cols) {
        for (int j = 0; j < n; ++j) cols[j][j] = 1.0;
    };
    std::fill(problem.start.begin(), problem.start.end(), 0.5);
    return problem;
}

}  // namespace

/* A compressed evaluation that fails (every column of the group moved at once) falls
 * back to full one-sided differences, as on the dense path, in the dense J. */
TEST(SparsePathFallback, FailedCompressedEvaluationUsesFullDifferences) {
    const int n = 80;
    block_problem problem = diagonal_problem(n);
    /* Undefined where x_0 + x_1 > 1: the start is on that edge, so the group's
     * upward increments fail while one column at a time can step down instead. */
    problem.residual = [n](const double* x, double* f) {
        if (x[0] + x[1] > 1.0) return 1;
        for (int i = 0; i < n; ++i) f[i] = x[i] - 0.25;
        return 0;
    };
    block_solver_fixture fixture;
    ASSERT_TRUE(fixture.make(problem, ZUN_KINSOL_SOLVER));
    ASSERT_EQ(fixture.solve(), 0);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(problem.model_x[i], 0.25, 1e-9) << i;
    const auto warnings = nodes_named(fixture.host.messages(), "CompressedJacobianEvaluation");
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(
        warnings[0],
        "<CompressedJacobianEvaluation category=\"warning\">Failed to evaluate Jacobian using "
        "compression. Will "
        "try full finite differences.</CompressedJacobianEvaluation>");
    EXPECT_NE(fixture.solver->J, nullptr);
}

/* x_i^2 + 1 = 0 has no root. On the dense path the last fallback tries its dense
 * methods before the block fails; on the sparse path they are skipped (their n^3 cost
 * and n^2 memory are what that path avoids), and the failure is the prescribed one. */
TEST(SparsePathFallback, ABlockWithoutARootSkipsTheDenseFallbackMethods) {
    const int n = 8;
    for (const int path : {force_dense, force_sparse}) {
        block_problem problem = diagonal_problem(n);
        problem.residual = [n](const double* x, double* f) {
            for (int i = 0; i < n; ++i) f[i] = x[i] * x[i] + 1.0;
            return 0;
        };
        block_solver_fixture fixture;
        fixture.options.experimental_mode = path;
        ASSERT_TRUE(fixture.make(problem, ZUN_KINSOL_SOLVER));
        EXPECT_NE(fixture.solve(), 0) << path;
        const auto powell = nodes_named(fixture.host.messages(), "PowellHybridFallback");
        const auto failure = nodes_named(fixture.host.messages(), "Error");
        if (path == force_sparse) {
            EXPECT_TRUE(powell.empty());
        } else {
            ASSERT_FALSE(powell.empty());
            EXPECT_EQ(powell[0],
                      "<PowellHybridFallback>Attempting the Powell hybrid method "
                      "from the initial guess in <value name=\"block\">\"test block\"</value>"
                      "</PowellHybridFallback>");
        }
        ASSERT_FALSE(failure.empty()) << path;
        EXPECT_EQ(failure.back(),
                  "<Error category=\"error\">Could not converge after re-scaling equations in "
                  "<value name=\"block\">\"test block\"</value></Error>")
            << path;
    }
}

/* With the solver state saved at completed steps, a solve after a step starts from the
 * saved iterate with the saved sparse Jacobian, factorized again: from the solution it
 * needs no new Jacobian. */
TEST(SparsePathSavedState, RestoredJacobianIsFactorizedAgain) {
    const int n = 80;
    block_problem problem = diagonal_problem(n);
    problem.residual = [n](const double* x, double* f) {
        for (int i = 0; i < n; ++i) f[i] = x[i] * x[i] - 0.0625;
        return 0;
    };
    block_solver_fixture fixture;
    fixture.options.start_from_last_integrator_step = 1;
    ASSERT_TRUE(fixture.make(problem, ZUN_KINSOL_SOLVER));
    ASSERT_EQ(fixture.solve(), 0);
    ASSERT_EQ(zun_block_solver_completed_integrator_step(fixture.solver), 0);
    const int jacobians = fixture.solver->nb_jevals;
    problem.model_x.assign(n, 3.0);  // a poor guess, replaced by the saved iterate
    ASSERT_EQ(fixture.solve(1.0), 0);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(problem.model_x[i], 0.25, 1e-9) << i;
    EXPECT_EQ(fixture.solver->nb_jevals, jacobians);
    EXPECT_EQ(fixture.solver->J, nullptr);
}

/* The sparse path computes what the dense path computes from the same Jacobian: the
 * residual scaling (row maxima of the scaled Jacobian), the gradient J^T D^2 f of the
 * steepest-descent steps and the products of the projected steps. On the loop of 200
 * consumers, both with compressed differences, both paths take the same iterates, so
 * they need the same evaluations and end with the same scale factors. */
TEST(SparsePathAgreement, ScalingGradientAndStepsMatchTheDensePath) {
    struct agreement_case {
        const char* what;
        int experimental;
        bool bounded;
    };
    const agreement_case cases[] = {
        {"Newton steps", 0, false},
        {"steepest descent first", zun_block_solver_experimental_steepest_descent_first, false},
        {"steepest descent at active bounds", 0, true},
    };
    const district_heating_network net(200);
    const std::vector<double> reference = net.solve_by_shooting();
    for (const auto& c : cases) {
        std::vector<double> scales[2], results[2];
        int fevals[2] = {0, 0};
        for (int path = 0; path < 2; ++path) {
            block_problem problem = heating_problem(net);
            if (c.bounded) {
                /* A lower bound the full first step crosses: the step is projected. */
                problem.min.assign(net.n, 0.0);
                for (int i = 0; i < net.n; ++i) problem.min[i] = 0.99 * reference[i];
            }
            block_solver_fixture fixture;
            fixture.options.experimental_mode =
                c.experimental | (path ? force_sparse : force_dense);
            fixture.options.jacobian_calculation_mode = zun_compression_jacobian_calculation_mode;
            if (c.bounded)
                fixture.options.active_bounds_mode = zun_use_steepest_descent_active_bounds_mode;
            ASSERT_TRUE(fixture.make(problem, ZUN_KINSOL_SOLVER)) << c.what;
            ASSERT_EQ(fixture.solve(), 0) << c.what << (path ? " sparse" : " dense");
            const double* fs = N_VGetArrayPointer(fixture.solver->f_scale);
            scales[path].assign(fs, fs + net.n);
            results[path] = problem.model_x;
            fevals[path] = fixture.solver->nb_fevals;
        }
        EXPECT_EQ(fevals[0], fevals[1]) << c.what;
        for (int i = 0; i < net.n; ++i) {
            EXPECT_NEAR(scales[1][i], scales[0][i], 1e-9 * std::fabs(scales[0][i])) << c.what << i;
            EXPECT_NEAR(results[1][i], reference[i], 1e-6 * net.H0) << c.what << i;
        }
    }
}

/* J v and J^T v of the steps (projected steps, gradients) are the products of the
 * sparse Jacobian the block holds, which is the loop's derivative at the solution. */
TEST(SparsePathAgreement, ProductsAreThoseOfTheHeldJacobian) {
    const district_heating_network net(100);
    block_problem problem = heating_problem(net);
    block_solver_fixture fixture;
    fixture.options.experimental_mode = force_sparse;
    ASSERT_TRUE(fixture.make(problem, ZUN_KINSOL_SOLVER));
    ASSERT_EQ(fixture.solve(), 0);
    const zun_sparse_jacobian_view_t* view = zun_kinsol_sparse_jacobian(fixture.solver);
    ASSERT_NE(view, nullptr);
    const int n = net.n;
    /* The held Jacobian against central differences of the loop at the result. */
    std::vector<double> dense(static_cast<size_t>(n) * n, 0.0), x = problem.model_x;
    for (int j = 0; j < n; ++j)
        for (int p = view->colptr[j]; p < view->colptr[j + 1]; ++p)
            dense[view->rowind[p] + static_cast<size_t>(j) * n] = view->values[p];
    std::vector<double> fp(n), fm(n);
    for (int j = 0; j < n; j += 7) {
        const double h = 1e-6 * net.H0, xj = x[j];
        x[j] = xj + h;
        net.residual(x.data(), fp.data());
        x[j] = xj - h;
        net.residual(x.data(), fm.data());
        x[j] = xj;
        for (int i = 0; i < n; ++i) {
            /* Taken at the last Jacobian's point, a step or so before the solution. */
            const double d = (fp[i] - fm[i]) / (2 * h);
            EXPECT_NEAR(dense[i + static_cast<size_t>(j) * n], d, 1e-3 * (1 + std::fabs(d)))
                << i << "," << j;
        }
    }
    std::vector<double> v(n), out(n);
    for (int i = 0; i < n; ++i) v[i] = std::cos(0.3 * i);
    for (int trans = 0; trans < 2; ++trans) {
        zun_kinsol_jacobian_product(fixture.solver, v.data(), out.data(), trans);
        for (int i = 0; i < n; ++i) {
            double expected = 0.0;
            for (int k = 0; k < n; ++k)
                expected += (trans ? dense[k + static_cast<size_t>(i) * n]
                                   : dense[i + static_cast<size_t>(k) * n]) *
                            v[k];
            EXPECT_NEAR(out[i], expected, 1e-9 * (1 + std::fabs(expected))) << trans << " " << i;
        }
    }
}
