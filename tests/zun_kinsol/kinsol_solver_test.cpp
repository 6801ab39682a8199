/* The Newton solver on small systems whose solutions are known in closed form:
 * every Jacobian source, bounds, singular Jacobians, failing residuals, the exact
 * failure messages and the state kept between solves. */
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <utility>

#include <unistd.h>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "block_harness.h"
#include "zun_brent_solver.h"
#include "zun_global.h"

namespace {

/* x^2 + y^2 = 4, x = y: the root (sqrt 2, sqrt 2) from (1, 0.5). */
block_problem circle_and_line() {
    block_problem p;
    p.n = 2;
    p.residual = [](const double* x, double* f) {
        f[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
        f[1] = x[0] - x[1];
        return 0;
    };
    p.jacobian = [](const double* x, double* j) {
        j[0] = 2 * x[0];
        j[1] = 1.0;
        j[2] = 2 * x[1];
        j[3] = -1.0;
    };
    p.start = {1.0, 0.5};
    return p;
}

}  // namespace

TEST(KinsolSolver, SolvesWithEveryJacobianCalculationMode)
{
    for (int mode = 0; mode <= 9; ++mode) {
        zun_block_solver_options_t o = block_harness::default_options();
        o.jacobian_calculation_mode = static_cast<zun_block_solver_jacobian_calculation_mode_t>(mode);
        block_harness h(circle_and_line(), o);
        ASSERT_NE(h.solver(), nullptr);
        EXPECT_EQ(h.solve(), 0) << "mode " << mode;
        EXPECT_NEAR(h.model_x()[0], std::sqrt(2.0), 1e-9) << "mode " << mode;
        EXPECT_NEAR(h.model_x()[1], std::sqrt(2.0), 1e-9) << "mode " << mode;
        if (mode == 8) {
            EXPECT_GT(h.jacobian_calls, 0);
        }
    }
}

namespace {

std::vector<std::string> warnings_and_errors(const block_harness& h) {
    std::vector<std::string> out;
    for (const std::string& l : h.lines)
        if (l[0] == 'E' || l[0] == 'W') out.push_back(l);
    return out;
}

}  // namespace

/* The quasi-Newton updates, equilibration and the experimental steps all reach the
 * same closed-form root. */
TEST(KinsolSolver, SolvesWithEveryUpdateAndStepVariant)
{
    struct variant {
        const char* name;
        void (*apply)(zun_block_solver_options_t&);
    };
    const variant variants[] = {
        {"full", [](zun_block_solver_options_t& o) { o.jacobian_update_mode = zun_full_jacobian_update_mode; }},
        {"Broyden", [](zun_block_solver_options_t& o) { o.jacobian_update_mode = zun_broyden_jacobian_update_mode; }},
        {"sparse Broyden", [](zun_block_solver_options_t& o) { o.experimental_mode = zun_block_solver_experimental_Sparse_Broyden; }},
        {"modified BFGS", [](zun_block_solver_options_t& o) { o.experimental_mode = zun_block_solver_experimental_use_modifiedBFGS; }},
        {"equilibration", [](zun_block_solver_options_t& o) { o.use_jacobian_equilibration_flag = 1; }},
        {"LU through SUNDIALS", [](zun_block_solver_options_t& o) { o.experimental_mode = zun_block_solver_experimental_LU_through_sundials; }},
        {"steepest descent first", [](zun_block_solver_options_t& o) { o.experimental_mode = zun_block_solver_experimental_steepest_descent_first; }},
        {"no residual scaling", [](zun_block_solver_options_t& o) { o.residual_equation_scaling_mode = zun_residual_scaling_none; }},
        {"exit on step", [](zun_block_solver_options_t& o) { o.solver_exit_criterion_mode = zun_exit_criterion_step; }},
        {"exit on residual", [](zun_block_solver_options_t& o) { o.solver_exit_criterion_mode = zun_exit_criterion_residual; }},
        {"Jacobian check", [](zun_block_solver_options_t& o) { o.block_jacobian_check = 1; o.jacobian_calculation_mode = zun_calculate_externally_jacobian_calculation_mode; }},
        {"condition check", [](zun_block_solver_options_t& o) { o.check_jac_cond_flag = 1; }},
    };
    for (const variant& v : variants) {
        zun_block_solver_options_t o = block_harness::default_options();
        v.apply(o);
        block_harness h(circle_and_line(), o, 6);
        EXPECT_EQ(h.solve(), 0) << v.name;
        EXPECT_NEAR(h.model_x()[0], std::sqrt(2.0), 1e-6) << v.name;
        EXPECT_NEAR(h.model_x()[1], std::sqrt(2.0), 1e-6) << v.name;
        /* Steepest descent alone stalls in KINSOL's line search; the rescaled Newton
         * run that follows solves the block. */
        if (std::string(v.name) != "steepest descent first") {
            EXPECT_EQ(warnings_and_errors(h), std::vector<std::string>{}) << v.name;
        }
    }
}

/* x0 x1 = 1, x0 = x1 from (0, 0): the Jacobian [[0, 0], [1, -1]] is singular at the
 * start; the regularized step leaves the singular point, the next Jacobian factorizes
 * (so no minimum-norm step follows) and Newton finishes. */
TEST(KinsolSolver, RegularizesASingularJacobianAtTheStart)
{
    block_problem p;
    p.n = 2;
    p.residual = [](const double* x, double* f) {
        f[0] = x[0] * x[1] - 1.0;
        f[1] = x[0] - x[1];
        return 0;
    };
    p.start = {0.0, 0.0};
    zun_block_solver_options_t o = block_harness::default_options();
    block_harness h(p, o, 3);
    EXPECT_EQ(h.solve(), 0);
    EXPECT_NEAR(std::fabs(h.model_x()[0]), 1.0, 1e-9);
    EXPECT_NEAR(h.model_x()[0], h.model_x()[1], 1e-9);
    EXPECT_TRUE(h.contains("W <Regularization category=\"warning\">Singular Jacobian detected when "
                           "factorizing in linear solver. Will try to regularize the equations in "
                           "<value name=\"block\">\"block 1\"</value>"));
    EXPECT_FALSE(h.contains("MinimumNorm"));
}

/* x0^2 = 1 with x0 <= 1, x1 = x0 from (0.5, 0): the full Newton step overshoots the
 * bound; the iterates stay inside and the root on the bound is reached. */
TEST(KinsolSolver, ReachesARootOnAnActiveBound)
{
    double largest = -1.0;
    block_problem p;
    p.n = 2;
    p.residual = [&largest](const double* x, double* f) {
        largest = std::fmax(largest, x[0]);
        f[0] = x[0] * x[0] - 1.0;
        f[1] = x[1] - x[0];
        return 0;
    };
    p.start = {0.5, 0.0};
    p.min = {0.0, -DBL_MAX};
    p.max = {1.0, DBL_MAX};
    block_harness h(p, block_harness::default_options(), 3);
    EXPECT_EQ(h.solve(), 0);
    EXPECT_NEAR(h.model_x()[0], 1.0, 1e-9);
    EXPECT_NEAR(h.model_x()[1], 1.0, 1e-9);
    EXPECT_LE(largest, 1.0 + 1e-6);  // finite-difference probes may touch the band only
}

/* sqrt(x0) = 2, x1 = x0 from x0 = 100: the first Newton step lands at x0 < 0 where
 * the residual is NaN; KINSOL backtracks to a shorter step and converges to 4. */
TEST(KinsolSolver, BacktracksOutOfADomainWhereTheResidualIsNaN)
{
    block_problem p;
    p.n = 2;
    p.residual = [](const double* x, double* f) {
        f[0] = std::sqrt(x[0]) - 2.0;
        f[1] = x[1] - x[0];
        return 0;
    };
    p.start = {100.0, 100.0};
    p.nominal = {10.0, 10.0};
    block_harness h(p, block_harness::default_options(), 3);
    EXPECT_EQ(h.solve(), 0);
    EXPECT_NEAR(h.model_x()[0], 4.0, 1e-8);
    EXPECT_NEAR(h.model_x()[1], 4.0, 1e-8);
}

/* x0^2 = c, x1 = x0: without a root (c = -1) the solve fails with the driver's
 * messages and writes its last iterate back; the same block then solves c = 4. */
TEST(KinsolSolver, FailsClearlyAndStaysUsable)
{
    double c = -1.0;
    block_problem p;
    p.n = 2;
    p.residual = [&c](const double* x, double* f) {
        f[0] = x[0] * x[0] - c;
        f[1] = x[1] - x[0];
        return 0;
    };
    p.start = {1.0, 1.0};
    block_harness h(p, block_harness::default_options(), 3);
    EXPECT_NE(h.solve(), 0);
    EXPECT_TRUE(h.contains("W <NonConverge category=\"warning\">The equations with initial scaling "
                           "didn't converge to a solution in <value name=\"block\">\"block "
                           "1\"</value></NonConverge>"));
    EXPECT_TRUE(h.contains("E <Error category=\"error\">Could not converge after re-scaling "
                           "equations in <value name=\"block\">\"block 1\"</value></Error>"));
    c = 4.0;
    h.model_x() = {1.0, 1.0};
    h.lines.clear();
    EXPECT_EQ(h.solve(1.0), 0);
    EXPECT_NEAR(h.model_x()[0], 2.0, 1e-9);
}

/* A residual that throws inside a KINSOL run (the sixth evaluation is KINSOL's first
 * trial point): the exception stops at the KINSOL callback edge, is
 * reported, and the solve fails; a trap unwind is carried across KINSOL and raised
 * again once KINSol has returned. */
TEST(KinsolSolver, ExceptionsInTheResidualNeverCrossKinsol)
{
    int calls = 0;
    block_problem p = circle_and_line();
    p.residual = [&calls](const double* x, double* f) {
        if (++calls == 6) throw std::runtime_error("boom");
        f[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
        f[1] = x[0] - x[1];
        return 0;
    };
    {
        block_harness h(p, block_harness::default_options(), 3);
        h.solve();
        EXPECT_TRUE(h.contains("E <Error category=\"error\">Internal error <value name=\"msg\">boom</value></Error>"));
    }
    calls = 0;
    p.residual = [&calls](const double* x, double* f) {
        if (++calls == 6) throw zun_trap_unwind{7};
        f[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
        f[1] = x[0] - x[1];
        return 0;
    };
    block_harness h(p, block_harness::default_options(), 3);
    try {
        h.solve();
        ADD_FAILURE() << "no unwind";
    } catch (const zun_trap_unwind& jump) {
        EXPECT_EQ(jump.depth, 7);
    }
}

namespace {

/* Everything written to the process's stdout and stderr while body runs. */
template <class Body>
std::string captured_output(Body body) {
    std::fflush(stdout);
    std::fflush(stderr);
    FILE* tmp = std::tmpfile();
    const int out = dup(1), err = dup(2);
    dup2(fileno(tmp), 1);
    dup2(fileno(tmp), 2);
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    std::string text;
    std::rewind(tmp);
    for (int ch; (ch = std::fgetc(tmp)) != EOF;) text += static_cast<char>(ch);
    std::fclose(tmp);
    return text;
}

}  // namespace

/* KINSOL's messages go only to the runtime log: failing solves, KINSOL errors and
 * option values KINSOL would refuse (negative tolerances and counts) print nothing
 * on stdout or stderr. */
TEST(KinsolSolver, KinsolWritesNothingToTheStreams)
{
    const std::string printed = captured_output([] {
        zun_block_solver_options_t o = block_harness::default_options();
        o.max_iter_no_jacobian = -3;
        o.min_tol = -1.0;
        o.res_tol = -1e-6;
        o.max_iter = -5;
        o.step_limit_factor = -2.0;
        block_harness bad_options(circle_and_line(), o, 6);
        bad_options.solve();
        block_problem no_root = circle_and_line();
        no_root.residual = [](const double* x, double* f) {
            f[0] = x[0] * x[0] + 1.0;
            f[1] = x[1];
            return 0;
        };
        block_harness failing(no_root, block_harness::default_options(), 6);
        failing.solve();
        block_problem failing_start = circle_and_line();
        failing_start.residual = [](const double*, double*) { return 1; };
        block_harness first(failing_start, block_harness::default_options(), 6);
        first.solve();
    });
    EXPECT_EQ(printed, "");
}

/* The names of the KINSOL flags and the Brent codes, as the logs print them. */
TEST(KinsolSolver, BrentFlagNames)
{
    const std::pair<int, const char*> names[] = {
        {ZUN_BRENT_SUCCESS, "BRENT_SUCCESS"},
        {ZUN_BRENT_MEM_FAIL, "BRENT_MEM_FAIL"},
        {ZUN_BRENT_ILL_INPUT, "BRENT_ILL_INPUT"},
        {ZUN_BRENT_SYSFUNC_FAIL, "BRENT_SYSFUNC_FAIL"},
        {ZUN_BRENT_FIRST_SYSFUNC_ERR, "ZUN_BRENT_FIRST_SYSFUNC_ERR"},
        {ZUN_BRENT_REPTD_SYSFUNC_ERR, "ZUN_BRENT_REPTD_SYSFUNC_ERR"},
        {ZUN_BRENT_ROOT_BRACKETING_FAILED, "BRENT_ROOT_BRACKETING_FAILED"},
        {ZUN_BRENT_FAILED, "BRENT_FAILED"},
        {-99, "BRENT_ERROR"}};
    for (const auto& n : names) EXPECT_STREQ(zun_brent_flag_to_name(n.first), n.second);
}

/* What each log level shows of a solve: nothing at 3; from 4 the solver options, the
 * "NewtonSolve" node, the progress table with its header and the KINSOL iteration
 * records; from 5 the step vectors. */
TEST(KinsolSolver, LogDepthFollowsTheLogLevel)
{
    auto count = [](const block_harness& h, const std::string& text) {
        int k = 0;
        for (const std::string& l : h.lines) k += l.find(text) != std::string::npos;
        return k;
    };
    block_harness quiet(circle_and_line(), block_harness::default_options(), 3);
    ASSERT_EQ(quiet.solve(), 0);
    EXPECT_EQ(quiet.lines, std::vector<std::string>{});
    block_harness info(circle_and_line(), block_harness::default_options(), 4);
    ASSERT_EQ(info.solve(), 0);
    EXPECT_EQ(count(info, "<SolverOptions>"), 1);
    EXPECT_GE(count(info, "<NewtonSolve>Newton solver invoked for <value name=\"block\">\"block 1\"</value>"), 1);
    EXPECT_GE(count(info, "<value name=\"message\">\"iter       res_norm      max_res: ind   nlb  "
                          "nab   lambda_max: ind      lambda\"</value><value name=\"isheader\">1</value>"),
              1);
    EXPECT_GE(count(info, "Newton solver finished with <value name=\"kinsol_exit_flag\">KIN_SUCCESS</value>"), 1);
    EXPECT_GE(count(info, "<KinsolInfo>"), 3);
    EXPECT_EQ(count(info, "unbounded_step"), 0);
    block_harness detail(circle_and_line(), block_harness::default_options(), 5);
    ASSERT_EQ(detail.solve(), 0);
    EXPECT_GE(count(detail, "<vector name=\"unbounded_step\">"), 1);
    EXPECT_GE(count(detail, "<vector name=\"actual_step\">"), 1);
    EXPECT_GE(count(detail, "<vector name=\"scaled_residuals\">"), 1);
}
