/* How the Newton solver judges the end of a KINSOL run: a run that stops on a small
 * step counts as solved only where the exit criterion says so, and a solve whose
 * first run succeeded but whose rescaled run fails is a failure. */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "block_harness.h"
#include "kinsol_log_lines.h"

namespace {

const std::string small_step_text =
    "<value name=\"msg\">\"Step norm criterion is satisfied but residual norm is above the "
    "tolerance.\"</value>";

/* 1e12 x0^2 = 0 and x1 = 1 from (1, 0), without residual scaling: the double root
 * x0 = 0 makes Newton halve x0 at each step. With the step tolerance 1e-6 KINSOL stops
 * on the small step near x0 = 2e-6, where the residual 1e12 x0^2 is about 4: a
 * small-step stop with a large residual. With the tolerances of the residual
 * criterion it iterates on until 1e12 x0^2 <= 1e-6, i.e. x0 <= 1e-9. */
block_problem double_root() {
    block_problem p;
    p.n = 2;
    p.residual = [](const double* x, double* f) {
        f[0] = 1e12 * x[0] * x[0];
        f[1] = x[1] - 1.0;
        return 0;
    };
    p.start = {1.0, 0.0};
    return p;
}

}  // namespace

/* The small-step stop with a large residual, under each exit criterion: the step
 * criterion accepts it, the hybrid and step-and-residual criteria reject it (the
 * latter reporting the stop as an error), and the residual criterion never stops
 * there but at the residual tolerance. */
TEST(KinsolExitCriterion, SmallStepWithLargeResidualIsSolvedOnlyUnderTheStepCriterion) {
    struct row {
        const char* name;
        zun_block_solver_exit_criterion_mode_t mode;
        bool solved;          /* the first run is accepted */
        double x_min, x_max;  /* where x0 ends */
        const char* category; /* of the small-step report, nullptr: none */
    };
    const row rows[] = {
        {"step", zun_exit_criterion_step, true, 1e-9, 1e-5, nullptr},
        {"hybrid", zun_exit_criterion_hybrid, false, 1e-9, 1e-5, "info"},
        {"step and residual", zun_exit_criterion_step_residual, false, 1e-9, 1e-5, "error"},
        {"residual", zun_exit_criterion_residual, true, 0.0, 1e-9, nullptr},
    };
    for (const row& r : rows) {
        zun_block_solver_options_t o = block_harness::default_options();
        o.solver_exit_criterion_mode = r.mode;
        o.residual_equation_scaling_mode = zun_residual_scaling_none;
        o.max_iter_no_jacobian = 1; /* a Jacobian at every iterate: exact halving */
        block_harness h(double_root(), o, 4);
        const int rc = h.solve();
        /* A rejected run is judged by its own end: later attempts may start elsewhere. */
        const std::vector<double> end =
            r.solved ? h.model_x() : logged_vector(h.lines, "ivs", "Newton solver finished with");
        ASSERT_EQ(end.size(), 2u) << r.name;
        EXPECT_GE(end[0], r.x_min) << r.name;
        EXPECT_LE(end[0], r.x_max) << r.name;
        EXPECT_NEAR(end[1], 1.0, 1e-12) << r.name;
        if (r.solved) {
            EXPECT_EQ(rc, 0) << r.name;
        }
        if (r.category == nullptr) {
            EXPECT_EQ(count_lines(h.lines, small_step_text), 0) << r.name;
        } else {
            EXPECT_GE(count_lines(h.lines, small_step_text), 1) << r.name;
            const std::string open = std::string(r.category) == "error"
                                         ? "E   <KinsolErrorInfo category=\"error\">"
                                         : "I   <KinsolErrorInfo>";
            EXPECT_TRUE(h.contains(open +
                                   "Error occured in <value name=\"function\">KINSol</value> "
                                   "at <value name=\"t\">        0.0000000000000000E+00</value> "
                                   "when solving <value name=\"block\">\"block 1\"</value>"))
                << r.name;
            EXPECT_TRUE(
                h.contains("Newton solver finished with <value "
                           "name=\"kinsol_exit_flag\">KIN_STEP_LT_STPTOL</value>"))
                << r.name;
        }
    }
}

/* x0^3 = (1 - 1e-4)^3 with x0 >= 1, x1 = 1, from (10, 0). The root lies just beyond
 * the bound: the first run stops on the bound with the residual 1 - (1 - 1e-4)^3,
 * about 3e-4, which the residual scale taken at the start (where dF/dx0 x0 = 3000)
 * makes about 1e-7, within the tolerance: solved. The rescaled run judges the same
 * point with the scale of the bound (dF/dx0 x0 = 3), about 1e-4: not solved. A solve
 * whose second run fails is a failure, reported as such, with the iterate on the
 * bound. */
TEST(KinsolExitCriterion, RescaledRunFailingAfterASolvedFirstRunFailsTheSolve) {
    const double r = 1.0 - 1e-4;
    block_problem p;
    p.n = 2;
    p.residual = [r](const double* x, double* f) {
        f[0] = x[0] * x[0] * x[0] - r * r * r;
        f[1] = x[1] - 1.0;
        return 0;
    };
    p.start = {10.0, 0.0};
    p.min = {1.0, -DBL_MAX};
    block_harness h(p, block_harness::default_options(), 4);
    EXPECT_NE(h.solve(), 0);
    const std::vector<double> end =
        logged_vector(h.lines, "ivs", "The equations with initial scaling solved fine");
    ASSERT_EQ(end.size(), 2u);
    EXPECT_NEAR(end[0], 1.0, 1e-6);
    EXPECT_NEAR(end[1], 1.0, 1e-12);
    EXPECT_TRUE(
        h.contains("E <Error category=\"error\">The equations with initial scaling solved "
                   "fine, re-scaled equations failed in <value name=\"block\">\"block "
                   "1\"</value></Error>"));
    EXPECT_FALSE(h.contains("NonConverge"));
    /* The failure is the rescaled run's own, not a later refusal of a success. */
    EXPECT_EQ(count_lines(h.lines, "the solution is not accepted"), 0);
}
