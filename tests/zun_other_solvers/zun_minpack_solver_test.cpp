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

/* Each iteration's progress node shows the iterate, the residuals and their largest
 * magnitude: from (1, 1.5) the residuals of the circle are (-0.75, -0.5), so the
 * first node's norm is 0.75. */
TEST(MinpackSolver, ProgressNodeShowsTheLargestResidualMagnitude) {
    block_solver_fixture f;
    block_problem p = circle(true);
    p.start = {1.0, 1.5};
    ASSERT_TRUE(f.make(p, ZUN_MINPACK_SOLVER));
    f.inst.clear_log();
    ASSERT_EQ(f.solve(), 0);
    std::vector<std::string> norms;
    for (const auto& m : f.inst.messages())
        if (m.find("name=\"residual_norm\"") != std::string::npos) norms.push_back(m);
    ASSERT_FALSE(norms.empty());
    EXPECT_EQ(norms[0], "  <value name=\"residual_norm\">        7.5000000000000000E-01</value>");
}

/* From log level 4 every Jacobian is announced by an empty "JacobianUpdated" node
 * (the matrix itself only above level 5), one per Jacobian the block derivative gave. */
TEST(MinpackSolver, EveryJacobianIsAnnouncedFromLevelFour) {
    block_solver_fixture f;
    block_problem p = circle(true);
    ASSERT_TRUE(f.make(p, ZUN_MINPACK_SOLVER));
    f.inst.clear_log();
    p.dir_der_calls = 0;
    ASSERT_EQ(f.solve(), 0);
    std::vector<std::string> announced;
    for (const auto& m : f.inst.messages())
        if (m.find("JacobianUpdated") != std::string::npos) announced.push_back(m);
    ASSERT_EQ(static_cast<int>(announced.size()), 2 * (p.dir_der_calls / 2));
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced[0],
              "<JacobianUpdated><value name=\"block\">\"test block\"</value>");
    EXPECT_EQ(announced[1], "</JacobianUpdated>");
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

/* x^2 + c = 0 has no root: the library stops without progress at 0, where the
 * residual c is not within the tolerance, also when it is small (1e-4): -1 with the
 * flag's error and no acceptance. */
TEST(MinpackSolver, NoProgressIsAnError) {
    for (double c : {1.0, 1e-4}) {
        block_solver_fixture f;
        block_problem p(1);
        p.residual = [c](const double* x, double* r) {
            r[0] = x[0] * x[0] + c;
            return 0;
        };
        p.jacobian = [](const double* x, double* j) { j[0] = 2.0 * x[0]; };
        p.start = {1.0};
        ASSERT_TRUE(f.make(p, ZUN_MINPACK_SOLVER));
        f.inst.clear_log();
        EXPECT_EQ(f.solve(), -1) << c;
        EXPECT_TRUE(nodes_named(f.inst.messages(), "MinpackResidualAccepted").empty());
        const auto errors = nodes_named(f.inst.messages(), "Error");
        ASSERT_EQ(errors.size(), 1u) << c;
        EXPECT_NE(errors[0].find("iteration is not making good progress"), std::string::npos)
            << errors[0];
    }
}

/* Powell's singular function: its Jacobian is singular at the root 0, so the library
 * stops without progress (exit flag 4 or 5) at a residual of about 1e-34. Judged by
 * the scaled residual at a fresh Jacobian, that is a solution: 0, the flag's text at
 * info level, no error, and the model at the result. */
TEST(MinpackSolver, StopWithoutProgressAtARootIsASolution) {
    for (double scale : {1.0, 10.0, 100.0}) {
        block_solver_fixture f;
        block_problem p(4);
        p.residual = [](const double* x, double* r) {
            r[0] = x[0] + 10.0 * x[1];
            r[1] = std::sqrt(5.0) * (x[2] - x[3]);
            r[2] = (x[1] - 2.0 * x[2]) * (x[1] - 2.0 * x[2]);
            r[3] = std::sqrt(10.0) * (x[0] - x[3]) * (x[0] - x[3]);
            return 0;
        };
        p.jacobian = [](const double* x, double* j) {
            const double a = x[1] - 2.0 * x[2], b = x[0] - x[3];
            const double s5 = std::sqrt(5.0), s10 = std::sqrt(10.0);
            const double rows[4][4] = {{1.0, 10.0, 0.0, 0.0},
                                       {0.0, 0.0, s5, -s5},
                                       {0.0, 2.0 * a, -4.0 * a, 0.0},
                                       {2.0 * s10 * b, 0.0, 0.0, -2.0 * s10 * b}};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) j[c * 4 + r] = rows[r][c];
        };
        p.start = {3.0 * scale, -1.0 * scale, 0.0, 1.0 * scale};
        ASSERT_TRUE(f.make(p, ZUN_MINPACK_SOLVER));
        f.inst.clear_log();
        ASSERT_EQ(f.solve(), 0) << scale;
        double norm = 0.0;
        for (int i = 0; i < 4; ++i) norm = std::fmax(norm, std::fabs(f.solver->x[i]));
        EXPECT_LT(norm, 1e-8) << scale;
        EXPECT_EQ(p.model_x, std::vector<double>(f.solver->x, f.solver->x + 4)) << scale;
        const auto& m = f.inst.messages();
        EXPECT_TRUE(nodes_named(m, "Error").empty()) << scale;
        const auto accepted = nodes_named(m, "MinpackResidualAccepted");
        ASSERT_EQ(accepted.size(), 1u) << scale;
        const std::string text = "<MinpackResidualAccepted>The scaled residual <value "
                                 "name=\"res_scaled\">";
        EXPECT_EQ(accepted[0].rfind(text, 0), 0u) << accepted[0];
        const std::string& last = m.back();
        EXPECT_TRUE(last.rfind("<Info><value name=\"returnCode\">4</value>", 0) == 0 ||
                    last.rfind("<Info><value name=\"returnCode\">5</value>", 0) == 0)
            << last;
    }
}

/* The library's first step is bounded by 10 * step_limit_factor times the scaled start
 * (here |x0| = 1, unit nominal): x - 100 = 0 from 1 is one full step with the default
 * factor 10, and a first trial within 0.1 of the start with factor 0.01. */
TEST(MinpackSolver, InitialStepBoundIsTenTimesTheStepLimitFactor) {
    struct row {
        double step_limit_factor, bound;
    };
    for (const row c : {row{10.0, 100.0}, row{1.0, 10.0}, row{0.01, 0.1}}) {
        block_solver_fixture f;
        f.options.step_limit_factor = c.step_limit_factor;
        block_problem p(1);
        p.residual = [](const double* x, double* r) {
            r[0] = x[0] - 100.0;
            return 0;
        };
        p.jacobian = [](const double*, double* j) { j[0] = 1.0; };
        p.start = {1.0};
        ASSERT_TRUE(f.make(p, ZUN_MINPACK_SOLVER));
        p.residual_points.clear();
        ASSERT_EQ(f.solve(), 0) << c.step_limit_factor;
        ASSERT_GE(p.residual_points.size(), 2u);
        EXPECT_EQ(p.residual_points[0][0], 1.0);
        const double first_step = p.residual_points[1][0] - 1.0;
        if (c.bound > 99.0) {
            EXPECT_EQ(first_step, 99.0) << c.step_limit_factor;
        } else {
            EXPECT_NEAR(first_step, c.bound, 1e-12 * c.bound) << c.step_limit_factor;
        }
        EXPECT_NEAR(f.solver->x[0], 100.0, 1e-9);
    }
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
