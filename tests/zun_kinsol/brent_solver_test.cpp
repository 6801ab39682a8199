/* The Brent method on one-variable blocks with closed-form roots. */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "block_harness.h"
#include "zun_brent_solver.h"

TEST(BrentSolver, FindsTheCubeRootOfTwo)
{
    block_problem p;
    p.n = 1;
    p.residual = [](const double* x, double* f) {
        f[0] = x[0] * x[0] * x[0] - 2.0;
        return 0;
    };
    p.start = {1.0};
    zun_block_solver_options_t o = block_harness::default_options();
    o.use_Brent_in_1d_flag = 1;
    block_harness h(p, o);
    EXPECT_EQ(h.solve(), 0);
    EXPECT_NEAR(h.model_x()[0], std::cbrt(2.0), 1e-14);
}

namespace {

/* Colebrook-White: 1/sqrt(f) = -2 log10(eps/(3.7 D) + 2.51/(Re sqrt(f))), in the
 * variable f. */
double colebrook(double f, double re, double rel_roughness) {
    return 1.0 / std::sqrt(f) + 2.0 * std::log10(rel_roughness / 3.7 + 2.51 / (re * std::sqrt(f)));
}

/* Independent exact solve: bisection on [1e-4, 1] to the last bit. */
double colebrook_bisection(double re, double rel_roughness) {
    double lo = 1e-4, hi = 1.0;  // colebrook > 0 at lo, < 0 at hi
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (mid == lo || mid == hi) break;
        (colebrook(mid, re, rel_roughness) > 0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

double haaland(double re, double rel_roughness) {
    const double a = -1.8 * std::log10(std::pow(rel_roughness / 3.7, 1.11) + 6.9 / re);
    return 1.0 / (a * a);
}

block_problem scalar(std::function<int(const double*, double*)> residual, double start) {
    block_problem p;
    p.n = 1;
    p.residual = std::move(residual);
    p.start = {start};
    return p;
}

zun_block_solver_options_t brent_options() {
    zun_block_solver_options_t o = block_harness::default_options();
    o.use_Brent_in_1d_flag = 1;
    return o;
}

}  // namespace

/* The Darcy friction factor from Colebrook-White over the turbulent range: within
 * 1e-10 of an exact solve, within 2% of Haaland's explicit formula, with and
 * without the Newton pre-steps. */
TEST(BrentSolver, SolvesColebrookWhite)
{
    for (int newton = 0; newton <= 1; ++newton) {
        for (double re : {4e3, 1e4, 1e5, 1e6, 1e8}) {
            for (double rr : {0.0, 1e-5, 1e-3, 1e-2}) {
                zun_block_solver_options_t o = brent_options();
                o.use_newton_for_brent = newton;
                block_harness h(scalar([re, rr](const double* x, double* f) {
                                    f[0] = colebrook(x[0], re, rr);
                                    return 0;
                                }, 0.02),
                                o);
                ASSERT_EQ(h.solve(), 0) << re << " " << rr;
                const double exact = colebrook_bisection(re, rr);
                EXPECT_NEAR(h.model_x()[0], exact, 1e-10) << re << " " << rr;
                EXPECT_NEAR(h.model_x()[0] / haaland(re, rr), 1.0, 0.02) << re << " " << rr;
            }
        }
    }
}

/* x^2 + 1e-9 has no root, but with unit residual scale its smallest residual meets
 * the tolerance: accepted with the info message. x^2 + 1 is refused with the
 * bracketing error. */
TEST(BrentSolver, AcceptsTheBestResidualOrFailsToBracket)
{
    {
        zun_block_solver_options_t o = brent_options();
        o.residual_equation_scaling_mode = zun_residual_scaling_none;
        block_harness h(scalar([](const double* x, double* f) {
                            f[0] = x[0] * x[0] + 1e-9;
                            return 0;
                        }, 0.0),
                        o, 4);
        EXPECT_EQ(h.solve(), 0);
        EXPECT_TRUE(h.contains("I <BrentBracketingResidualAccepted>Could not "
                               "bracket the root but accepting the smallest residual computed "
                               "during bracketing in <value name=\"block\">\"block 1\"</value>."
                               "</BrentBracketingResidualAccepted>"));
    }
    block_harness h(scalar([](const double* x, double* f) {
                        f[0] = x[0] * x[0] + 1.0;
                        return 0;
                    }, 0.5),
                    brent_options(), 3);
    EXPECT_EQ(h.solve(), ZUN_BRENT_ROOT_BRACKETING_FAILED);
    EXPECT_EQ(h.model_x()[0], 0.5);  // the start value is restored
    EXPECT_TRUE(h.contains("E <BrentBracketFailed category=\"error\">Could not bracket the root in "
                           "<value name=\"block\">\"block 1\"</value>. Iteration variable"));
}

/* (x - 2.5)^2 - 2.25, which cannot be evaluated at or below 1 (its roots are 1 and 4).
 * From 2 the residual is negative and rises towards 1, so the search goes downward
 * first, into the region that fails: the downward steps halve until they stall, the
 * block's lower bound is raised to the lower end there (just above 1), and the root 4
 * is bracketed upward. */
TEST(BrentSolver, BracketsAroundAFailingRegion)
{
    std::vector<double> points;
    block_harness h(scalar([&points](const double* x, double* f) {
                        points.push_back(x[0]);
                        if (x[0] <= 1.0) return 1;
                        f[0] = (x[0] - 2.5) * (x[0] - 2.5) - 2.25;
                        return 0;
                    }, 2.0),
                    brent_options(), 8);
    ASSERT_EQ(h.solve(), 0);
    EXPECT_NEAR(h.model_x()[0], 4.0, 1e-12);
    /* The failing region was probed, and more than once (the halving). */
    EXPECT_GE(std::count_if(points.begin(), points.end(), [](double x) { return x <= 1.0; }), 2);
    /* The raised bound: the last lower end, within a few ulps of 1. */
    const double raised = h.solver()->min[0];
    EXPECT_GT(raised, 1.0);
    EXPECT_LT(raised, 1.0 + 1e-12);
    int stalled = 0;
    for (const std::string& l : h.lines)
        stalled += l.find("<BrentBracketStepTooSmall>Too small bracketing step - modifying "
                          "<value name=\"lower_bound\">") != std::string::npos;
    EXPECT_EQ(stalled, 1);
    /* Once closed, the lower side is not probed again: few evaluations in all. */
    EXPECT_LT(points.size(), 200u);
}

/* Without slope information the first probe goes where the residual's sign says the
 * root would be for a rising residual: upward from a positive one, downward from a
 * negative one; its distance is 0.001 * nominal, and 1000 times less when the start
 * residual is below 1000 eps (here f = x - 1 from 1 +- 1e-13: 1e-6, from 1 +- 1e-9:
 * 1e-3). */
TEST(BrentSolver, FirstProbeDirectionAndLength)
{
    struct row {
        double offset, probe;
    };
    for (const row c : {row{1e-9, 1e-9 + 1e-3}, row{-1e-9, -1e-9 - 1e-3},
                        row{1e-13, 1e-13 + 1e-6}, row{-1e-13, -1e-13 - 1e-6}}) {
        std::vector<double> points;
        block_harness h(scalar([&points](const double* x, double* f) {
                            points.push_back(x[0]);
                            f[0] = x[0] - 1.0;
                            return 0;
                        }, 1.0 + c.offset),
                        brent_options());
        ASSERT_EQ(h.solve(), 0) << c.offset;
        EXPECT_NEAR(h.model_x()[0], 1.0, 1e-15) << c.offset;
        ASSERT_GE(points.size(), 2u);
        EXPECT_EQ(points[0], 1.0 + c.offset);
        EXPECT_NEAR(points[1] - 1.0, c.probe, 1e-15) << c.offset;
    }
}

/* The Newton pre-steps stop after ten derivatives and nine residuals. Newton on x^3
 * only thirds the distance to the root each step, so none of the other stops ends it
 * early; from 1 the ninth iterate (2/3)^9 is taken. The bracketing around it then
 * needs no derivative. */
TEST(BrentSolver, NewtonPreStepsStopAfterTenDerivatives)
{
    zun_block_solver_options_t o = brent_options();
    o.use_newton_for_brent = 1;
    block_problem p = scalar([](const double* x, double* f) {
        f[0] = x[0] * x[0] * x[0];
        return 0;
    }, 1.0);
    p.jacobian = [](const double* x, double* j) { j[0] = 3.0 * x[0] * x[0]; };
    p.directional_derivative = true;
    std::vector<double> points;
    auto residual = p.residual;
    p.residual = [&points, residual](const double* x, double* f) {
        points.push_back(x[0]);
        return residual(x, f);
    };
    block_harness h(p, o);
    ASSERT_EQ(h.solve(), 0);
    EXPECT_EQ(h.dir_der_calls, 10);
    ASSERT_GE(points.size(), 11u);
    /* The start, then the nine Newton iterates (2/3)^k. */
    for (int k = 1; k <= 9; ++k) EXPECT_NEAR(points[k], std::pow(2.0 / 3.0, k), 1e-14) << k;
    EXPECT_NE(points[10], std::pow(2.0 / 3.0, 10));
    EXPECT_LT(std::fabs(h.model_x()[0]), 1e-30);
}

/* A later solve steers its bracketing back to the first solve's start: from 1, with
 * the root now at 1000, the expanding upward steps pass 10 (the first start) and the
 * probe lands on 10 itself; the mirror image downward. */
TEST(BrentSolver, LaterSolvesStepBackToTheFirstStart)
{
    for (const double sign : {1.0, -1.0}) {
        double root = 9.0 * sign;
        std::vector<double> points;
        block_harness h(scalar([&](const double* x, double* f) {
                            points.push_back(x[0]);
                            f[0] = x[0] - root;
                            return 0;
                        }, 10.0 * sign),
                        brent_options());
        ASSERT_EQ(h.solve(), 0);
        EXPECT_NEAR(h.model_x()[0], 9.0 * sign, 1e-13);
        root = 1000.0 * sign;
        h.model_x()[0] = sign;
        points.clear();
        ASSERT_EQ(h.solve(1.0), 0);
        EXPECT_NEAR(h.model_x()[0], 1000.0 * sign, 1e-11);
        EXPECT_EQ(std::count(points.begin(), points.end(), 10.0 * sign), 1) << sign;
    }
}

/* A declared nominal of 5e-321 makes 0.001 * nominal underflow to 0. The search must
 * still move: from 0 towards the root 1e-300 (inside the interval of +-1e30 nominal)
 * in a bounded number of probes, instead of probing its own start for ever. The
 * residual gives up after 100000 calls so that a search that never moves fails. */
TEST(BrentSolver, TinyNominalStillMovesTheSearch)
{
    int calls = 0;
    block_problem p = scalar([&calls](const double* x, double* f) {
        if (++calls > 100000) return 1;
        f[0] = x[0] - 1e-300;
        return 0;
    }, 0.0);
    p.nominal = {5e-321};
    block_harness h(p, brent_options());
    ASSERT_EQ(h.solve(), 0);
    EXPECT_NEAR(h.model_x()[0], 1e-300, 1e-314);
    EXPECT_LT(calls, 5000);
}

/* A later solve that reads a zero or non-finite nominal refuses it as it refuses a
 * NaN one (code 100), leaving the variable alone. */
TEST(BrentSolver, LaterSolveRefusesAZeroOrNonFiniteNominal)
{
    for (double nominal : {0.0, HUGE_VAL, -HUGE_VAL}) {
        block_harness h(scalar([](const double* x, double* f) {
                            f[0] = x[0] - 2.0;
                            return 0;
                        }, 1.0),
                        brent_options());
        ASSERT_EQ(h.solve(), 0);
        h.problem().nominal = {nominal};
        h.model_x()[0] = 3.0;
        h.lines.clear();
        EXPECT_EQ(h.solve(1.0), 100) << nominal;
        EXPECT_EQ(h.model_x()[0], 3.0) << nominal;
        EXPECT_TRUE(h.contains("W <ErrorReadingNominal category=\"warning\"><value "
                               "name=\"errorCode\">100</value> returned to <value "
                               "name=\"block\">\"block 1\"</value> when reading nominal value."
                               "</ErrorReadingNominal>"))
            << nominal;
    }
}

/* The bracketing search is bounded. exp(x) has no root and falls downward, so every
 * probe goes down; its evaluation fails at every other call, so the step halves and
 * doubles in turn and never stalls, creeping towards -1e30. After 10000 probes the
 * search gives up with the bracketing error (the residual gives up for good after
 * 100000 calls so that an unbounded search ends too, and fails the count). */
TEST(BrentSolver, BracketingStopsAfterTenThousandProbes)
{
    int calls = 0;
    block_harness h(scalar([&calls](const double* x, double* f) {
                        ++calls;
                        if (calls > 100000 || (calls > 1 && calls % 2 == 0)) return 1;
                        f[0] = std::exp(x[0]);
                        return 0;
                    }, 0.0),
                    brent_options(), 8);
    EXPECT_EQ(h.solve(), ZUN_BRENT_ROOT_BRACKETING_FAILED);
    EXPECT_LE(calls, 10005);
    EXPECT_TRUE(h.contains("<BrentBracketProbeLimit>Stopping bracketing after <value "
                           "name=\"probes\">10000</value> probes</BrentBracketProbeLimit>"));
    EXPECT_EQ(h.model_x()[0], 0.0);
}
