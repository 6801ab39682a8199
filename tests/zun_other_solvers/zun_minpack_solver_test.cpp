/* Tests of the Powell-hybrid adapter: the step tolerance and scaling rules, solving
 * with the block's directional derivative and with fdjac1, the model left at the
 * result, the exit-flag reports, non-finite residuals, and an exception raised by
 * the block function that must not unwind through the library. */
#include "zun_minpack_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "block_harness.h"

namespace {

zun_minpack_solver_t* minpack(zun_block_solver_t* s) {
    return static_cast<zun_minpack_solver_t*>(s->solver);
}

/* x^2 + y^2 = 4, x = y: the root (sqrt 2, sqrt 2). */
block_problem circle(bool with_dF) {
    block_problem p(2);
    p.residual = [](const double* x, double* f) {
        f[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
        f[1] = x[0] - x[1];
        return 0;
    };
    if (with_dF) {
        p.jacobian = [](const double* x, double* j) {
            j[0] = 2.0 * x[0];
            j[1] = 1.0;
            j[2] = 2.0 * x[1];
            j[3] = -1.0;
        };
    }
    p.start = {1.0, 3.0};
    return p;
}

TEST(MinpackSolver, SolvesWithAndWithoutTheBlockDerivative) {
    for (bool with_dF : {true, false}) {
        block_solver_fixture f;
        block_problem p = circle(with_dF);
        ASSERT_TRUE(f.make(p, ZUN_MINPACK_SOLVER));
        f.inst.clear_log();
        ASSERT_EQ(f.solve(), 0) << with_dF;
        EXPECT_NEAR(f.solver->x[0], std::sqrt(2.0), 1e-8) << with_dF;
        EXPECT_NEAR(f.solver->x[1], std::sqrt(2.0), 1e-8) << with_dF;
        EXPECT_EQ(p.dir_der_calls > 0, with_dF);
        /* The model holds the result, not the library's last trial or column. */
        EXPECT_EQ(p.model_x, (std::vector<double>{f.solver->x[0], f.solver->x[1]}));
        EXPECT_EQ(p.residual_points.back(), p.model_x);
        EXPECT_EQ(f.inst.messages().back(),
                  "<Info>"
                  "<value name=\"returnCode\">1</value> returned from <value name=\"block\">"
                  "\"test block\"</value> relative error between two consecutive iterates is "
                  "at most <value name=\"xtol\">        9.9999999999999995E-07</value>.</Info>");
    }
}

TEST(MinpackSolver, StepToleranceRule) {
    struct tol_case {
        int n;
        int brent_in_1d;
        double res_tol, min_tol, ytol;
    };
    const tol_case cases[] = {
        {2, 0, 1e-6, 1e-12, 1e-6}, {1, 1, 1e-6, 1e-12, 1e-12},  {1, 0, 1e-6, 1e-12, 1e-6},
        {2, 1, 1e-6, 1e-12, 1e-6}, {2, 0, 1e-14, 1e-12, 1e-12},
    };
    for (const tol_case& c : cases) {
        block_solver_fixture f;
        f.options.use_Brent_in_1d_flag = c.brent_in_1d;
        f.options.res_tol = c.res_tol;
        f.options.min_tol = c.min_tol;
        block_problem p(c.n);
        p.residual = [n = c.n](const double* x, double* r) {
            for (int i = 0; i < n; ++i) r[i] = x[i] - 1.0;
            return 0;
        };
        ASSERT_TRUE(f.make(p, ZUN_MINPACK_SOLVER));
        ASSERT_EQ(f.solve(), 0);
        EXPECT_EQ(minpack(f.solver)->ytol, c.ytol) << c.n << " " << c.brent_in_1d;
    }
}

/* Nominal scaling hands the reciprocal nominals to the library, which keeps them;
 * heuristic scaling lets the library choose (it writes its own factors). */
TEST(MinpackSolver, ScalingFromTheIterationVariableScalingMode) {
    for (auto mode : {zun_iter_var_scaling_nominal, zun_iter_var_scaling_heuristics}) {
        block_solver_fixture f;
        f.options.iteration_variable_scaling_mode = mode;
        block_problem p = circle(true);
        p.nominal = {4.0, 0.5};
        ASSERT_TRUE(f.make(p, ZUN_MINPACK_SOLVER));
        ASSERT_EQ(f.solve(), 0);
        const double* d = minpack(f.solver)->yscale;
        if (mode == zun_iter_var_scaling_nominal) {
            EXPECT_EQ(d[0], 0.25);
            EXPECT_EQ(d[1], 2.0);
        } else {
            /* The library's own factors: the column norms of the Jacobian. */
            EXPECT_NE(d[0], 0.25);
            EXPECT_GT(d[0], 0.0);
        }
    }
}

/* x^2 + 1 = 0 has no root: the library stops without progress; -1 with an error. */
TEST(MinpackSolver, NoProgressIsAnError) {
    block_solver_fixture f;
    block_problem p(1);
    p.residual = [](const double* x, double* r) {
        r[0] = x[0] * x[0] + 1.0;
        return 0;
    };
    p.jacobian = [](const double* x, double* j) { j[0] = 2.0 * x[0]; };
    p.start = {1.0};
    ASSERT_TRUE(f.make(p, ZUN_MINPACK_SOLVER));
    f.inst.clear_log();
    EXPECT_EQ(f.solve(), -1);
    const auto errors = nodes_named(f.inst.messages(), "Error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("iteration is not making good progress"), std::string::npos)
        << errors[0];
}

/* Residuals that are NaN beyond x3 = 1.75, reached by the first step because the
 * block's derivative understates dF3/dx3 by half. Each NaN entry is one "NANOutput"
 * warning. The library ignores the callback's positive result and folds the trial's
 * residuals into its rank-one update, so its next iterate is not finite: the input
 * screen stops it, and the solve fails cleanly instead of reporting a solution. */
TEST(MinpackSolver, NonFiniteResidualIsReportedAndEndsTheSolveCleanly) {
    block_solver_fixture f;
    block_problem p(3);
    p.residual = [](const double* x, double* r) {
        r[0] = x[0] - 1.5;
        r[1] = x[1] - 1.5;
        r[2] = x[2] > 1.75 ? std::numeric_limits<double>::quiet_NaN() : 10.0 * (x[2] - 1.5);
        return 0;
    };
    p.jacobian = [](const double*, double* j) {
        for (int i = 0; i < 9; ++i) j[i] = i % 4 == 0 ? 1.0 : 0.0;
        j[8] = 5.0;
    };
    p.start = {1.0, 1.0, 1.0};
    ASSERT_TRUE(f.make(p, ZUN_MINPACK_SOLVER));
    f.inst.clear_log();
    EXPECT_EQ(f.solve(), -1);
    std::vector<std::string> warnings;
    for (const auto& m : f.inst.messages()) {
        if (m.find("category=\"warning\"") != std::string::npos) warnings.push_back(m);
    }
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "<NANOutput category=\"warning\">Not a number in <value name=\"output\" "
                  "flags=\"index\">2</value> from <value name=\"block\">\"test block\"</value>"
                  "</NANOutput>",
                  "<NaNInput category=\"warning\">Not a number in <value name=\"input\">"
                  "\"#r0#\"</value> to <value name=\"block\">\"test block\"</value></NaNInput>"}));
    /* The model is not left at the non-finite point. */
    EXPECT_TRUE(std::isfinite(p.model_x[2]));
}

/* An exception from the block function stops the library at the callback and is
 * raised again after hybrj has returned: no C++ unwinding through cminpack. */
TEST(MinpackSolver, ExceptionInTheBlockFunctionIsRaisedAfterTheLibraryReturns) {
    block_solver_fixture f;
    block_problem p = circle(false);
    int calls = 0;
    p.residual = [&calls](const double* x, double* r) {
        if (++calls == 3) throw std::runtime_error("model trap");
        r[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
        r[1] = x[0] - x[1];
        return 0;
    };
    ASSERT_TRUE(f.make(p, ZUN_MINPACK_SOLVER));
    EXPECT_THROW(f.solve(), std::runtime_error);
    EXPECT_EQ(calls, 3);
}

TEST(MinpackSolver, NonFiniteIterateStopsTheLibrary) {
    block_solver_fixture f;
    block_problem p(1);
    p.residual = [](const double* x, double* r) {
        r[0] = x[0] - 1.0;
        return 0;
    };
    p.start = {std::numeric_limits<double>::infinity()};
    ASSERT_TRUE(f.make(p, ZUN_MINPACK_SOLVER));
    f.inst.clear_log();
    EXPECT_EQ(f.solve(), -1);
    EXPECT_EQ(nodes_named(f.inst.messages(), "NaNInput"),
              (std::vector<std::string>{
                  "<NaNInput category=\"warning\">Not a number in <value name=\"input\">"
                  "\"#r0#\"</value> to <value name=\"block\">\"test block\"</value></NaNInput>"}));
}

}  // namespace
