/* Tests of the real-time solver kind: convergence and its count against closed-form
 * systems, the bounded non-converging solve, the finite-difference Jacobian (also
 * backwards), Broyden mode between events, the Broyden formula itself, and the exact
 * reports. */
#include "zun_realtime_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "block_harness.h"

namespace {

zun_realtime_solver_t* realtime(zun_block_solver_t* s) {
    return static_cast<zun_realtime_solver_t*>(s->solver);
}

/* x^2 + y^2 = 4, x = y: the root (sqrt 2, sqrt 2). */
block_problem circle() {
    block_problem p(2);
    p.residual = [](const double* x, double* f) {
        f[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
        f[1] = x[0] - x[1];
        return 0;
    };
    p.start = {1.0, 2.0};
    return p;
}

TEST(RealtimeSolver, ConvergesToTheRootAndLeavesItInTheModel) {
    block_solver_fixture f;
    ASSERT_TRUE(f.inst.built);
    block_problem p = circle();
    ASSERT_TRUE(f.make(p, ZUN_REALTIME_SOLVER));
    f.inst.clear_log();
    ASSERT_EQ(f.solve(), 0);
    /* Converged: the last step was below res_tol (1e-6) relative to |x| + nominal. */
    EXPECT_NEAR(f.solver->x[0], std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(f.solver->x[1], std::sqrt(2.0), 1e-6);
    /* Every iteration ends with a residual evaluation at the iterate. */
    EXPECT_EQ(p.model_x, (std::vector<double>{f.solver->x[0], f.solver->x[1]}));
    EXPECT_EQ(realtime(f.solver)->nbr_non_convergence, 0);
    const auto done = nodes_named(f.inst.messages(), "RealtimeConvergence");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].rfind("<RealtimeConvergence>Succeeded to converge <value "
                            "name=\"block\">\"test block\"</value> at <value name=\"t\">",
                            0),
              0u)
        << done[0];
}

/* A linear system: the first step is exact, so the second has a weighted RMS far
 * below 1 and the count of iterations that missed the criterion is 1. Started at
 * the root, the first step already meets it: iteration 0. */
TEST(RealtimeSolver, IterationCountOfALinearSystem) {
    for (const auto& [start, count] : {std::pair{std::vector<double>{0.0, 0.0}, 1},
                                       std::pair{std::vector<double>{1.0, -1.0}, 0}}) {
        block_solver_fixture f;
        block_problem p(2);
        p.residual = [](const double* x, double* r) {
            r[0] = 2.0 * x[0] + x[1] - 1.0;
            r[1] = x[0] - x[1] - 2.0;
            return 0;
        };
        p.start = start;
        ASSERT_TRUE(f.make(p, ZUN_REALTIME_SOLVER));
        f.inst.clear_log();
        ASSERT_EQ(f.solve(), 0);
        EXPECT_NEAR(f.solver->x[0], 1.0, 1e-12);
        EXPECT_NEAR(f.solver->x[1], -1.0, 1e-12);
        EXPECT_EQ(realtime(f.solver)->nbr_iterations, count + 1);
        const auto done = nodes_named(f.inst.messages(), "RealtimeConvergence");
        ASSERT_EQ(done.size(), 1u);
        const std::string iteration =
            "<value name=\"iteration\">" + std::to_string(count) + "</value>";
        EXPECT_NE(done[0].find(iteration), std::string::npos) << done[0];
    }
}

/* The iteration stops at the first step whose weighted RMS, |s| / (tol (|x| + nominal)),
 * is below 1. x^2 = 2 from 1.5 with the Jacobian of the start (a chord iteration) has
 * linearly shrinking steps; the count and the iterate are those of the same chord
 * iteration written out here, for tolerances and nominals whose stops fall at
 * different steps. */
TEST(RealtimeSolver, StopsAtTheFirstStepWithWeightedRmsBelowOne) {
    struct row {
        double tol, nominal;
    };
    for (const row c : {row{1e-3, 1.0}, row{1e-6, 1.0}, row{1e-9, 1.0}, row{1e-9, 1000.0}}) {
        block_solver_fixture f;
        f.options.res_tol = c.tol;
        block_problem p(1);
        p.residual = [](const double* x, double* r) {
            r[0] = x[0] * x[0] - 2.0;
            return 0;
        };
        p.start = {1.5};
        p.nominal = {c.nominal};
        ASSERT_TRUE(f.make(p, ZUN_REALTIME_SOLVER));
        ASSERT_EQ(f.solve(), 0);
        const double x0 = 1.5, h = 1.4901161193847656e-8 * std::fmax(x0, c.nominal);
        const double J = ((x0 + h) * (x0 + h) - 2.0 - (x0 * x0 - 2.0)) / h;
        double x = x0;
        int steps = 0;
        for (;;) {
            const double step = (x * x - 2.0) / J;
            x -= step;
            ++steps;
            if (std::fabs(step) / (c.tol * (std::fabs(x) + c.nominal)) < 1.0 || steps == 20)
                break;
        }
        EXPECT_EQ(realtime(f.solver)->nbr_iterations, steps) << c.tol << " " << c.nominal;
        EXPECT_NEAR(f.solver->x[0], x, 1e-15) << c.tol << " " << c.nominal;
    }
}

/* atan(x) = 0 from 1.5: Newton's iterates grow without bound, the solve stops after
 * 20 iterations with a warning and still succeeds. */
TEST(RealtimeSolver, NonConvergenceIsAWarningAfterTwentyIterations) {
    block_solver_fixture f;
    block_problem p(1);
    p.residual = [](const double* x, double* r) {
        r[0] = std::atan(x[0]);
        return 0;
    };
    p.start = {1.5};
    ASSERT_TRUE(f.make(p, ZUN_REALTIME_SOLVER));
    f.inst.clear_log();
    EXPECT_EQ(f.solve(), 0);
    EXPECT_EQ(realtime(f.solver)->nbr_iterations, 20);
    EXPECT_EQ(realtime(f.solver)->nbr_non_convergence, 1);
    const auto warn = nodes_named(f.inst.messages(), "RealtimeNonConvergence");
    ASSERT_EQ(warn.size(), 1u);
    EXPECT_NE(warn[0].find("<RealtimeNonConvergence category=\"warning\">Failed to converge "
                           "<value name=\"block\">\"test block\"</value>"),
              std::string::npos)
        << warn[0];
    EXPECT_NE(warn[0].find("<value name=\"iteration\">20</value>"), std::string::npos);
    EXPECT_NE(warn[0].find(". Continuing...</RealtimeNonConvergence>"), std::string::npos);
    /* The model holds the last iterate. */
    EXPECT_EQ(p.model_x[0], f.solver->x[0]);
}

/* The block is undefined above x = 1: the forward column is retried backwards. */
TEST(RealtimeSolver, ForwardDifferenceFailingIsRetriedBackwards) {
    block_solver_fixture f;
    block_problem p(1);
    p.residual = [](const double* x, double* r) {
        if (x[0] > 1.0) return 1;
        r[0] = x[0] * x[0] - 1.0;
        return 0;
    };
    p.start = {1.0};
    ASSERT_TRUE(f.make(p, ZUN_REALTIME_SOLVER));
    f.solver->x[0] = 1.0;
    f.solver->res[0] = 0.0;
    p.residual_points.clear();
    ASSERT_EQ(zun_realtime_solver_jacobian(f.solver, f.solver->res, f.solver->jac), 0);
    const double h = 1.4901161193847656e-8;
    ASSERT_EQ(p.residual_points.size(), 2u);
    EXPECT_EQ(p.residual_points[0][0], 1.0 + h);
    EXPECT_EQ(p.residual_points[1][0], 1.0 - h);
    EXPECT_NEAR(f.solver->jac[0], 2.0, 1e-6);
    EXPECT_EQ(f.solver->x[0], 1.0);
}

/* The difference step is delta * max(|x|, nominal) away from zero: forwards for a
 * positive x, backwards for a negative one. */
TEST(RealtimeSolver, DifferenceStepPointsAwayFromZero) {
    for (const double x0 : {2.0, -2.0}) {
        block_solver_fixture f;
        block_problem p(1);
        p.residual = [](const double* x, double* r) {
            r[0] = x[0] * x[0] - 1.0;
            return 0;
        };
        p.start = {x0};
        ASSERT_TRUE(f.make(p, ZUN_REALTIME_SOLVER));
        f.solver->x[0] = x0;
        f.solver->res[0] = x0 * x0 - 1.0;
        p.residual_points.clear();
        ASSERT_EQ(zun_realtime_solver_jacobian(f.solver, f.solver->res, f.solver->jac), 0);
        const double h = 1.4901161193847656e-8 * 2.0;
        ASSERT_EQ(p.residual_points.size(), 1u);
        EXPECT_EQ(p.residual_points[0][0], x0 > 0 ? x0 + h : x0 - h);
        EXPECT_NEAR(f.solver->jac[0], 2.0 * x0, 1e-6);
    }
}

TEST(RealtimeSolver, BroydenModeEvaluatesTheJacobianOnlyAtTheFirstSolveAndEvents) {
    block_solver_fixture f;
    f.options.jacobian_update_mode = zun_broyden_jacobian_update_mode;
    block_problem p = circle();
    ASSERT_TRUE(f.make(p, ZUN_REALTIME_SOLVER));
    ASSERT_EQ(f.solve(), 0);
    /* Move the root a little: the next solve starts from the old one. */
    p.residual = [](const double* x, double* r) {
        r[0] = x[0] * x[0] + x[1] * x[1] - 4.1;
        r[1] = x[0] - x[1];
        return 0;
    };
    f.inst.clear_log();
    p.residual_points.clear();
    ASSERT_EQ(f.solve(1.0), 0);
    EXPECT_NEAR(f.solver->x[0], std::sqrt(2.05), 1e-8);
    /* One residual at the start and one per iteration: no Jacobian columns. */
    EXPECT_EQ(static_cast<int>(p.residual_points.size()), 1 + realtime(f.solver)->nbr_iterations);
    for (const auto& m : nodes_named(f.inst.messages(), "Progress")) {
        const size_t row = m.find("<value name=\"message\">");
        if (m.find("isheader") != std::string::npos) continue;
        EXPECT_EQ(m.find('J', row), std::string::npos) << m;
        EXPECT_NE(m.find('B', row), std::string::npos) << m;
    }
    /* At an event the Jacobian is evaluated again: n more residual calls. */
    p.residual_points.clear();
    ASSERT_EQ(f.solve(2.0, 1), 0);
    EXPECT_GE(static_cast<int>(p.residual_points.size()), 1 + 2 + 1);
}

/* J = I, step s = (1, 0) subtracted, residual change y = (1, 2): the good update
 * J + (y - J(-s))(-s)^T / s^T s = [[-1, 0], [-2, 1]] maps -s onto y. */
TEST(RealtimeSolver, BroydenUpdateClosedForm) {
    double J[4] = {1.0, 0.0, 0.0, 1.0};
    double df[2] = {1.0, 2.0};
    double dx[2] = {1.0, 0.0};
    zun_realtime_solver_broyden_update(J, df, dx, 2);
    EXPECT_EQ(J[0], -1.0);
    EXPECT_EQ(J[1], -2.0);
    EXPECT_EQ(J[2], 0.0);
    EXPECT_EQ(J[3], 1.0);
    /* A step with s^T s below 1e-14 leaves the Jacobian unchanged. */
    double K[4] = {1.0, 2.0, 3.0, 4.0};
    double tiny[2] = {1e-8, 0.0};
    double change[2] = {5.0, 6.0};
    zun_realtime_solver_broyden_update(K, change, tiny, 2);
    EXPECT_EQ(K[0], 1.0);
    EXPECT_EQ(K[1], 2.0);
    EXPECT_EQ(K[2], 3.0);
    EXPECT_EQ(K[3], 4.0);
}

TEST(RealtimeSolver, FailuresAreWarningsWithTheirCode) {
    struct failure_case {
        int code;
        const char* node;
        const char* text;
    };
    const failure_case cases[] = {
        {0, "BlockEvaluationFailed", "Failed to evaulation block function, "},
        {1, "BlockJacobianFailed", "Failed to approximate the block Jacobian, "},
        {2, "BlockJacobianFactorizationFailed",
         "Failed to perform the LU factorization of the block Jacobian, "},
        {4, "BlockJacobianSolveFailed",
         "Failed to solve the linear system using the LU factorization of the block "
         "Jacobian, "},
        {3, "UnknownFailure", "Unknown "},
    };
    block_solver_fixture f;
    block_problem p = circle();
    ASSERT_TRUE(f.make(p, ZUN_REALTIME_SOLVER));
    f.inst.zun->zun_callbacks.log_options.log_level = 3;
    for (const failure_case& c : cases) {
        f.inst.clear_log();
        zun_realtime_solver_error_handling(f.solver, f.solver->x, c.code);
        const auto m = f.inst.messages();
        ASSERT_GE(m.size(), 1u);
        const std::string head = std::string("<") + c.node + " category=\"warning\">" + c.text;
        EXPECT_EQ(m[0].rfind(head, 0), 0u) << m[0];
        EXPECT_NE(m[0].find("<value name=\"errorCode\">" + std::to_string(c.code) + "</value>"),
                  std::string::npos);
    }
    /* A singular Jacobian ends the solve with -1. */
    block_problem singular(2);
    singular.residual = [](const double* x, double* r) {
        r[0] = x[0] + x[1];
        r[1] = 2.0 * (x[0] + x[1]);
        return 0;
    };
    block_solver_fixture g;
    ASSERT_TRUE(g.make(singular, ZUN_REALTIME_SOLVER));
    g.inst.clear_log();
    EXPECT_EQ(g.solve(), -1);
    EXPECT_EQ(nodes_named(g.inst.messages(), "BlockJacobianFactorizationFailed").size(), 1u);
}

/* A failed factorization is not kept: in Broyden mode the next solve between events
 * evaluates the Jacobian again and reports the same failure, instead of stepping
 * with broken factors and reporting success. */
TEST(RealtimeSolver, FailedFactorizationIsNotReusedInBroydenMode) {
    block_solver_fixture f;
    f.options.jacobian_update_mode = zun_broyden_jacobian_update_mode;
    block_problem p(2);
    p.residual = [](const double* x, double* r) {
        r[0] = x[0] + x[1] - 1.0;
        r[1] = 2.0 * (x[0] + x[1]) - 3.0;
        return 0;
    };
    ASSERT_TRUE(f.make(p, ZUN_REALTIME_SOLVER));
    f.inst.clear_log();
    EXPECT_EQ(f.solve(0.0), -1);
    EXPECT_EQ(f.solve(1.0), -1);
    EXPECT_EQ(nodes_named(f.inst.messages(), "BlockJacobianFactorizationFailed").size(), 2u);
    EXPECT_TRUE(std::isfinite(p.model_x[0]) && std::isfinite(p.model_x[1]));
}

/* Residuals that are not finite end the solve as a failed evaluation: the model is
 * not left at an iterate whose residuals are NaN. */
TEST(RealtimeSolver, NonFiniteResidualIsAFailedEvaluation) {
    block_solver_fixture f;
    block_problem p(1);
    p.residual = [](const double* x, double* r) {
        r[0] = x[0] > 2.0 ? std::nan("") : x[0] * x[0] - 9.0;
        return 0;
    };
    p.start = {1.0};
    ASSERT_TRUE(f.make(p, ZUN_REALTIME_SOLVER));
    f.inst.clear_log();
    /* The first step from 1 goes to 5, where the residual is NaN. */
    EXPECT_EQ(f.solve(), -1);
    EXPECT_EQ(nodes_named(f.inst.messages(), "BlockEvaluationFailed").size(), 1u);
    EXPECT_TRUE(nodes_named(f.inst.messages(), "RealtimeNonConvergence").empty());
}

}  // namespace
