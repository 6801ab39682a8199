/* How the Newton solver shortens a step: the range check that caps each component by
 * a multiple of the variable's magnitude, a bound that limits the whole step, and an
 * active bound whose projected Newton step is no descent direction, replaced by a
 * steepest-descent step. */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "block_harness.h"
#include "kinsol_log_lines.h"

namespace {

/* Appends x1 when x is an iterate of a fixture whose x0 sits on its root x0_root:
 * difference probes move x0, or move x1 by about 1e-8. */
void record_iterate(std::vector<double>& iterates, const double* x, double x0_root) {
    if (x[0] == x0_root && (iterates.empty() || std::fabs(x[1] - iterates.back()) > 1e-6))
        iterates.push_back(x[1]);
}

}  // namespace

/* x0 = 100 (nominal 100, started on its root) and x1 = 5 from x1 = 1. KINSOL's own
 * limit, step_limit_factor * 100 in the scaled norm, never binds. With
 * step_limit_factor 1 the range check caps the x1 component at max(|x1|, 1): the
 * iterates double, 1, 2, 4, and end at 5. With the default 10 the range check is
 * skipped and the first step lands on 5. */
TEST(KinsolStepLimit, RangeCheckCapsEachComponent) {
    struct row {
        double factor;
        std::vector<double> iterates;
        int range_limited;
    };
    for (const row& r : {row{1.0, {1.0, 2.0, 4.0, 5.0}, 1}, row{10.0, {1.0, 5.0}, 0}}) {
        std::vector<double> iterates;
        block_problem p;
        p.n = 2;
        p.residual = [&iterates](const double* x, double* f) {
            record_iterate(iterates, x, 100.0);
            f[0] = x[0] - 100.0;
            f[1] = x[1] - 5.0;
            return 0;
        };
        p.start = {100.0, 1.0};
        p.nominal = {100.0, 1.0};
        zun_block_solver_options_t o = block_harness::default_options();
        o.step_limit_factor = r.factor;
        block_harness h(p, o, 5);
        EXPECT_EQ(h.solve(), 0) << r.factor;
        EXPECT_NEAR(h.model_x()[1], 5.0, 1e-12) << r.factor;
        ASSERT_EQ(iterates.size(), r.iterates.size()) << r.factor;
        for (size_t k = 0; k < iterates.size(); ++k)
            EXPECT_NEAR(iterates[k], r.iterates[k], 1e-12) << r.factor << " " << k;
        EXPECT_EQ(count_lines(h.lines, "I     <RangeLimited>"), 2 * r.range_limited) << r.factor;
        EXPECT_EQ(count_lines(h.lines, "<vector name=\"range\">\"#r1#\"</vector>"),
                  2 * r.range_limited)
            << r.factor;
        if (r.range_limited) {
            /* Caps 1 and 2 on the steps 4 and 3: ratios 1/4 and 2/3; x0 has no step. */
            EXPECT_TRUE(
                h.contains("<vector name=\"range\">       1.7976931348623157E+308,         "
                           "1.0000000000000000E+00</vector>"));
            EXPECT_TRUE(
                h.contains("I     <RangeMaxStepRatio>Step ratio after range check <value "
                           "name=\"lambda_max_range\">        2.5000000000000000E-01</value>"));
            EXPECT_TRUE(
                h.contains("I     <RangeMaxStepRatio>Step ratio after range check <value "
                           "name=\"lambda_max_range\">        6.6666666666666663E-01</value>"));
        } else {
            EXPECT_EQ(count_lines(h.lines, "RangeMaxStepRatio"), 0);
        }
    }
}

/* x1^2 = 4 (x0 = 1 beside it) from x1 = +-0.5 with the bound +-3 on the side of the
 * root: the Newton step 3.75 would end at +-4.25 beyond the bound, so the whole step
 * is cut to the ratio 2.5 / 3.75 = 2/3 and its trial point lies on the bound (the
 * line search then shortens it, the residual being larger there); Newton reaches
 * the root +-2 inside. The limiting bound is reported under "max" or "min". */
TEST(KinsolStepLimit, BoundLimitsTheWholeStep) {
    struct row {
        double sign;
        const char* side;
    };
    for (const row& r : {row{1.0, "max"}, row{-1.0, "min"}}) {
        std::vector<double> iterates;
        block_problem p;
        p.n = 2;
        p.residual = [&iterates](const double* x, double* f) {
            record_iterate(iterates, x, 1.0);
            f[0] = x[0] - 1.0;
            f[1] = x[1] * x[1] - 4.0;
            return 0;
        };
        p.start = {1.0, 0.5 * r.sign};
        if (r.sign > 0)
            p.max = {DBL_MAX, 3.0};
        else
            p.min = {-DBL_MAX, -3.0};
        block_harness h(p, block_harness::default_options(), 5);
        EXPECT_EQ(h.solve(), 0) << r.side;
        EXPECT_NEAR(h.model_x()[1], 2.0 * r.sign, 1e-9) << r.side;
        ASSERT_GE(iterates.size(), 3u) << r.side;
        EXPECT_NEAR(iterates[1], 3.0 * r.sign, 1e-12) << r.side;
        EXPECT_LE(std::fabs(iterates[1]), 3.0) << r.side;
        EXPECT_TRUE(
            h.contains("<BoundsMaxStepRatio>Step ratio after bounds check <value "
                       "name=\"lambda_max_bounds\">        6.6666666666666652E-01</value>"))
            << r.side;
        EXPECT_GE(count_lines(h.lines, "<LimitationBounds>"), 1) << r.side;
        const std::string other = r.sign > 0 ? "min" : "max";
        EXPECT_TRUE(h.contains(std::string("<vector name=\"") + r.side + "\">\"#r1#\"</vector>"))
            << r.side;
        EXPECT_TRUE(h.contains("<vector name=\"" + other + "\"></vector>")) << r.side;
    }
}

/* x0 = 2 with x0 <= 1 and x0 + x1 = 1.5, from (1, 0) on the bound. The root (2, -0.5)
 * lies beyond the bound; on it, the least residual is at x1 = 0.5. The Newton step
 * (1, -0.5) projected onto the bound is (0, -0.5), which increases the residual: its
 * product with the gradient (1.5, 0.5) is -0.25. The steepest-descent mode says so,
 * takes the gradient step instead and moves x1 to 0.5; the projecting mode takes the
 * projected step. Neither solves the block, which has no root inside. */
TEST(KinsolStepLimit, ProjectedStepThatIsNoDescentIsReplacedBySteepestDescent) {
    const std::string not_descent =
        "<StepNotDescent>Projected Newton step is not descent in <value "
        "name=\"block\">\"block 1\"</value>, scaled scalar product with gradient <value "
        "name=\"spxg\">       -2.5000000000000000E-01</value>, trying steepest "
        "descent</StepNotDescent>";
    for (zun_block_solver_active_bounds_mode_t mode :
         {zun_use_steepest_descent_active_bounds_mode,
          zun_project_newton_step_active_bounds_mode}) {
        block_problem p;
        p.n = 2;
        p.residual = [](const double* x, double* f) {
            f[0] = x[0] - 2.0;
            f[1] = x[0] + x[1] - 1.5;
            return 0;
        };
        p.start = {1.0, 0.0};
        p.max = {1.0, DBL_MAX};
        zun_block_solver_options_t o = block_harness::default_options();
        o.active_bounds_mode = mode;
        o.residual_equation_scaling_mode = zun_residual_scaling_none;
        block_harness h(p, o, 4);
        EXPECT_NE(h.solve(), 0) << mode;
        /* Where the first run ends. */
        const std::vector<double> end =
            logged_vector(h.lines, "ivs", "Newton solver finished with");
        ASSERT_EQ(end.size(), 2u) << mode;
        EXPECT_DOUBLE_EQ(end[0], 1.0) << mode;
        if (mode == zun_use_steepest_descent_active_bounds_mode) {
            EXPECT_TRUE(h.contains(not_descent));
            EXPECT_NEAR(end[1], 0.5, 1e-4);
        } else {
            EXPECT_EQ(count_lines(h.lines, "StepNotDescent"), 0);
            EXPECT_EQ(end[1], 0.0); /* no part of the projected step lowers the residual */
        }
    }
}
