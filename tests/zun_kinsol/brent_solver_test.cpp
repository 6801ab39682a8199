/* The Brent method on one-variable blocks with closed-form roots. */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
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
    /* The Newton pre-steps' tests count the residual evaluations at their points. */
    p.dF_writes_residual = false;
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

namespace {

/* A scalar block for the Newton pre-steps that records every residual point. */
struct recorded_scalar {
    std::vector<double> points;
    block_problem problem(std::function<double(double)> f, double start) {
        block_problem p = scalar(
            [this, f](const double* x, double* r) {
                points.push_back(x[0]);
                r[0] = f(x[0]);
                return 0;
            },
            start);
        return p;
    }
};

zun_block_solver_options_t newton_options() {
    zun_block_solver_options_t o = brent_options();
    o.use_newton_for_brent = 1;
    return o;
}

}  // namespace

/* Without the block's derivative the Newton pre-steps difference forwards by
 * 1e-8 * max(|x|, nominal), with the sign of x, and divide by that signed increment:
 * for 3x + 6 from -1 the first step lands on -2. Where the forward point lies beyond
 * the maximum it differences backwards instead; and where the residual fails there,
 * backwards too (both inside the bounds): from 1 with the maximum 1, or with a
 * residual undefined above 1, the step lands on the root 0.5, and nothing beyond 1 is
 * evaluated (with the declared maximum) or the one failed point (without). */
TEST(BrentSolver, NewtonDifferenceQuotientHasTheIncrementsSignAndStaysInside)
{
    {
        recorded_scalar r;
        block_harness h(r.problem([](double x) { return 3.0 * x + 6.0; }, -1.0), newton_options());
        ASSERT_EQ(h.solve(), 0);
        ASSERT_GE(r.points.size(), 3u);
        EXPECT_NEAR(r.points[1], -1.0 - 1e-8, 1e-15);
        EXPECT_NEAR(r.points[2], -2.0, 1e-6);
        EXPECT_NEAR(h.model_x()[0], -2.0, 1e-14);
    }
    for (const bool declared_max : {true, false}) {
        recorded_scalar r;
        block_problem p = r.problem([](double x) { return x - 0.5; }, 1.0);
        if (declared_max) p.max = {1.0};
        auto residual = p.residual;
        int beyond = 0;
        p.residual = [residual, &beyond](const double* x, double* f) {
            if (x[0] > 1.0) return ++beyond, 1;
            return residual(x, f);
        };
        block_harness h(p, newton_options());
        ASSERT_EQ(h.solve(), 0) << declared_max;
        EXPECT_NEAR(h.model_x()[0], 0.5, 1e-12) << declared_max;
        EXPECT_EQ(beyond, declared_max ? 0 : 1) << declared_max;
        ASSERT_GE(r.points.size(), 3u);
        EXPECT_NEAR(r.points[1], 1.0 - 1e-8, 1e-15) << declared_max;
        EXPECT_NEAR(r.points[2], 0.5, 1e-7) << declared_max;
        for (const std::string& l : h.lines) EXPECT_NE(l.rfind("E ", 0), 0u) << l;
    }
}

/* The Newton pre-steps stop on a derivative below eps only: 1e-4 (x - 3) from 0 takes
 * the exact step to 3; x^3 + 8 from 0 has derivative 0 there, stops after that one
 * derivative, and the bracketing finds -2. */
TEST(BrentSolver, NewtonStopsOnlyOnADerivativeBelowEps)
{
    struct row {
        std::function<double(double)> f, df;
        double root;
        int derivatives;
    };
    const row rows[] = {
        {[](double x) { return 1e-4 * (x - 3.0); }, [](double) { return 1e-4; }, 3.0, 1},
        {[](double x) { return x * x * x + 8.0; }, [](double x) { return 3.0 * x * x; }, -2.0, 1},
    };
    for (const row& c : rows) {
        recorded_scalar r;
        block_problem p = r.problem(c.f, 0.0);
        p.jacobian = [df = c.df](const double* x, double* j) { j[0] = df(x[0]); };
        p.directional_derivative = true;
        block_harness h(p, newton_options());
        ASSERT_EQ(h.solve(), 0) << c.root;
        EXPECT_NEAR(h.model_x()[0], c.root, 1e-12) << c.root;
        EXPECT_EQ(h.dir_der_calls, c.derivatives) << c.root;
        if (c.root == 3.0) {
            EXPECT_EQ(r.points, (std::vector<double>{0.0, 3.0}));
        }
    }
}

/* Newton on the fourth root sign(x)|x|^(1/4) triples its step each time (x -> -3x).
 * The growth test applies from the third step on: the steps to -3 and to 9 are taken,
 * the third (36 > 2 * 12) is refused, and the bracketing from the start finds 0. */
TEST(BrentSolver, NewtonGrowthTestStartsAtTheThirdStep)
{
    recorded_scalar r;
    block_problem p = r.problem(
        [](double x) { return std::copysign(std::pow(std::fabs(x), 0.25), x); }, 1.0);
    p.jacobian = [](const double* x, double* j) {
        j[0] = 0.25 * std::pow(std::fabs(x[0]), -0.75);
    };
    p.directional_derivative = true;
    block_harness h(p, newton_options());
    ASSERT_EQ(h.solve(), 0);
    EXPECT_LT(std::fabs(h.model_x()[0]), 1e-12);
    ASSERT_GE(r.points.size(), 4u);
    EXPECT_EQ(std::vector<double>(r.points.begin(), r.points.begin() + 3),
              (std::vector<double>{1.0, -3.0, 9.0}));
    EXPECT_EQ(h.dir_der_calls, 3);
}

/* The Newton pre-steps are kept only when they cut the residual to 1% of the start's.
 * x^3 from 10 with nominal 7.2e15 stops when a step falls below nominal * eps = 1.6:
 * after the steps to 6.67, 4.44 and 2.96 the residual is 2.6% of the start's, so the
 * bracketing starts from 10 with the step 0.001 * nominal, not from 2.96 with the
 * last Newton step. */
TEST(BrentSolver, NewtonResultIsKeptOnlyWhenItCutsTheResidualTo1Percent)
{
    recorded_scalar r;
    block_problem p = r.problem([](double x) { return x * x * x; }, 10.0);
    p.jacobian = [](const double* x, double* j) { j[0] = 3.0 * x[0] * x[0]; };
    p.directional_derivative = true;
    p.nominal = {7.2e15};
    block_harness h(p, newton_options());
    ASSERT_EQ(h.solve(), 0);
    ASSERT_GE(r.points.size(), 5u);
    EXPECT_NEAR(r.points[3], 10.0 * 8.0 / 27.0, 1e-12);
    EXPECT_EQ(h.dir_der_calls, 3);
    EXPECT_EQ(r.points[4], 10.0 + 7.2e12);
}

/* With bounds enforced a Newton step that leaves [0, 1] is clamped to the bound:
 * atan(10 (x - 0.1)) from 1 overshoots to -11, atan(10 (x - 0.9)) from 0 to 12; no
 * point outside the bounds is evaluated, and the roots are found. */
TEST(BrentSolver, NewtonStepsAreClampedToTheBounds)
{
    for (const double root : {0.1, 0.9}) {
        recorded_scalar r;
        const double start = root < 0.5 ? 1.0 : 0.0;
        block_problem p =
            r.problem([root](double x) { return std::atan(10.0 * (x - root)); }, start);
        p.jacobian = [root](const double* x, double* j) {
            const double z = 10.0 * (x[0] - root);
            j[0] = 10.0 / (1.0 + z * z);
        };
        p.directional_derivative = true;
        p.min = {0.0};
        p.max = {1.0};
        block_harness h(p, newton_options());
        ASSERT_EQ(h.solve(), 0) << root;
        EXPECT_NEAR(h.model_x()[0], root, 1e-12) << root;
        ASSERT_GE(r.points.size(), 2u);
        EXPECT_EQ(r.points[1], root < 0.5 ? 0.0 : 1.0) << root;
        for (double x : r.points) {
            EXPECT_GE(x, 0.0) << root;
            EXPECT_LE(x, 1.0) << root;
        }
    }
}

/* The smallest residual seen is accepted up to the tolerance itself (unit scale,
 * res_tol 1e-6): x^2 + 5e-7 is accepted, x^2 + 2e-6 is not. */
TEST(BrentSolver, BestResidualIsAcceptedUpToTheTolerance)
{
    for (const double c : {5e-7, 2e-6}) {
        zun_block_solver_options_t o = brent_options();
        o.residual_equation_scaling_mode = zun_residual_scaling_none;
        block_harness h(scalar([c](const double* x, double* f) {
                            f[0] = x[0] * x[0] + c;
                            return 0;
                        }, 0.0),
                        o);
        EXPECT_EQ(h.solve(), c < 1e-6 ? 0 : ZUN_BRENT_ROOT_BRACKETING_FAILED) << c;
    }
}

/* When the start cannot be evaluated the fallbacks are the bounds and then the
 * nominal, the latter only strictly inside the bounds, negated when above the
 * maximum. Residuals defined on [lo, hi] (root in the middle) and below -11, start 2:
 * with bounds [1, 10], nominal 4.5 is tried after 1 and 10 and solves, while nominal 12
 * would be tried as -12, outside, so the solve fails after two tries although -12 can
 * be evaluated; with bounds [-10.8, 5], nominal 10 is tried as -10 and solves. */
TEST(BrentSolver, UnevaluableStartFallsBackToTheBoundsThenAnInsideNominal)
{
    struct row {
        double min, max, nominal, lo, hi;
        int rc;
        size_t tries;
    };
    const row rows[] = {{1.0, 10.0, 4.5, 4.0, 6.0, 0, 3},
                        {1.0, 10.0, 12.0, 4.0, 6.0, ZUN_BRENT_FIRST_SYSFUNC_ERR, 2},
                        {-10.8, 5.0, 10.0, -10.5, -9.5, 0, 3}};
    for (const row& c : rows) {
        block_problem p = scalar([c](const double* x, double* f) {
            if (!(x[0] <= -11.0 || (x[0] >= c.lo && x[0] <= c.hi))) return 1;
            f[0] = x[0] - 0.5 * (c.lo + c.hi);
            return 0;
        }, 2.0);
        p.min = {c.min};
        p.max = {c.max};
        p.nominal = {c.nominal};
        block_harness h(p, brent_options());
        EXPECT_EQ(h.solve(), c.rc) << c.nominal;
        std::vector<std::string> tries;
        for (const std::string& l : h.lines)
            if (l.find("will try") != std::string::npos) tries.push_back(l);
        ASSERT_EQ(tries.size(), c.tries) << c.nominal;
        if (c.rc != 0) continue;
        EXPECT_NEAR(h.model_x()[0], 0.5 * (c.lo + c.hi), 1e-12);
        char text[64];
        std::snprintf(text, sizeof text, "%30.16E", c.nominal > c.max ? -c.nominal : c.nominal);
        EXPECT_NE(tries[2].find(std::string("will try <value name=\"initial_guess\">") + text),
                  std::string::npos)
            << tries[2];
    }
}

/* brent_ignore_error_flag turns the two failures "no start point evaluates" and "no
 * bracket and no small residual" into a success, after the same error. */
TEST(BrentSolver, IgnoreErrorFlagReportsButReturnsSuccess)
{
    struct row {
        std::function<int(const double*, double*)> residual;
        int code;
        const char* error;
    };
    const row rows[] = {
        {[](const double*, double*) { return 1; }, ZUN_BRENT_FIRST_SYSFUNC_ERR,
         "E <Error category=\"error\">Residual function evaluation failed at initial point"},
        {[](const double* x, double* f) {
             f[0] = x[0] * x[0] + 1.0;
             return 0;
         },
         ZUN_BRENT_ROOT_BRACKETING_FAILED,
         "E <BrentBracketFailed category=\"error\">Could not bracket the root"},
    };
    for (const row& c : rows) {
        for (const int ignore : {0, 1}) {
            zun_block_solver_options_t o = brent_options();
            o.brent_ignore_error_flag = ignore;
            block_harness h(scalar(c.residual, 0.5), o);
            EXPECT_EQ(h.solve(), ignore ? 0 : c.code) << c.code;
            EXPECT_TRUE(h.contains(c.error)) << c.code << " " << ignore;
            /* The failed bracketing writes the start back. */
            if (c.code == ZUN_BRENT_ROOT_BRACKETING_FAILED) {
                EXPECT_EQ(h.model_x()[0], 0.5);
            }
        }
    }
}

/* A later solve clamps a current value outside the bounds to the nearer bound, warns,
 * and starts there: 20 becomes 10 and -3 becomes 0 for bounds [0, 10]. */
TEST(BrentSolver, LaterSolveClampsTheCurrentValueToItsBounds)
{
    for (const double current : {20.0, -3.0}) {
        recorded_scalar r;
        block_problem p = r.problem([](double x) { return x - 5.0; }, 1.0);
        p.min = {0.0};
        p.max = {10.0};
        block_harness h(p, brent_options());
        ASSERT_EQ(h.solve(), 0);
        h.model_x()[0] = current;
        r.points.clear();
        h.lines.clear();
        ASSERT_EQ(h.solve(1.0), 0) << current;
        EXPECT_NEAR(h.model_x()[0], 5.0, 1e-13);
        const double clamped = current > 10.0 ? 10.0 : 0.0;
        ASSERT_FALSE(r.points.empty());
        EXPECT_EQ(r.points[0], clamped) << current;
        char clamped_text[96];
        std::snprintf(clamped_text, sizeof clamped_text,
                      "Clamping to <value name=\"clamped_start\">%30.16E</value>.", clamped);
        EXPECT_TRUE(h.contains(clamped_text)) << current;
    }
}

/* A later solve reads the nominal again and takes its magnitude: with nominal -2 the
 * first probe from 1 (negative residual, so downward) is 0.001 * 2 away. */
TEST(BrentSolver, LaterSolveTakesTheNominalsMagnitude)
{
    recorded_scalar r;
    block_problem p = r.problem([](double x) { return x - 5.0; }, 4.0);
    p.nominal = {-2.0};
    block_harness h(p, brent_options());
    ASSERT_EQ(h.solve(), 0);
    h.model_x()[0] = 1.0;
    r.points.clear();
    ASSERT_EQ(h.solve(1.0), 0);
    EXPECT_NEAR(h.model_x()[0], 5.0, 1e-13);
    EXPECT_EQ(h.solver()->nominal[0], 2.0);
    ASSERT_GE(r.points.size(), 2u);
    EXPECT_EQ(r.points[1], 1.0 - 0.002);
}

/* A residual that fails inside the bracket ends the search with BRENT_SYSFUNC_FAIL,
 * and the variable is written back at its value at entry: x - 5 from 4.5 fails at
 * every evaluation after the first positive residual, which closes the bracket. */
TEST(BrentSolver, FailureInsideTheBracketRestoresTheStart)
{
    bool bracketed = false;
    block_harness h(scalar([&bracketed](const double* x, double* f) {
                        if (bracketed) return 1;
                        f[0] = x[0] - 5.0;
                        bracketed = f[0] > 0;
                        return 0;
                    }, 4.5),
                    brent_options());
    EXPECT_EQ(h.solve(), ZUN_BRENT_SYSFUNC_FAIL);
    EXPECT_EQ(h.model_x()[0], 4.5);
    EXPECT_TRUE(h.contains("E <Error category=\"error\">Function evaluation failed while "
                           "iterating in <value name=\"block\">\"block 1\"</value></Error>"));
}

/* A later solve refuses a NaN read for the current value, the minimum or the maximum
 * (code 100, with the warning of what was read), and leaves the solve there. */
TEST(BrentSolver, LaterSolveRefusesNaNAttributes)
{
    struct row {
        int what; /* 0 current value, 1 minimum, 2 maximum */
        const char* text;
    };
    const row rows[] = {
        {0, "W <ErrorReadingInitialGuess category=\"warning\"><value name=\"errorCode\">100"
            "</value> returned from <value name=\"block\">\"block 1\"</value> when reading "
            "initial guess.</ErrorReadingInitialGuess>"},
        {1, "W <ErrorReadingMin category=\"warning\"><value name=\"errorCode\">100</value> "
            "returned to <value name=\"block\">\"block 1\"</value> when reading  min bound "
            "value.</ErrorReadingMin>"},
        {2, "W <ErrorReadingMax category=\"warning\"><value name=\"errorCode\">100</value> "
            "returned to <value name=\"block\">\"block 1\"</value> when reading max bound "
            "value.</ErrorReadingMax>"},
    };
    for (const row& c : rows) {
        block_harness h(scalar([](const double* x, double* f) {
                            f[0] = x[0] - 2.0;
                            return 0;
                        }, 1.0),
                        brent_options());
        ASSERT_EQ(h.solve(), 0);
        const double nan = std::nan("");
        h.model_x()[0] = c.what == 0 ? nan : 3.0;
        if (c.what == 1) h.problem().min = {nan};
        if (c.what == 2) h.problem().max = {nan};
        h.lines.clear();
        h.problem().residual_calls = 0;
        EXPECT_EQ(h.solve(1.0), 100) << c.what;
        EXPECT_EQ(h.residual_calls, 0) << c.what;
        EXPECT_TRUE(h.contains(c.text)) << c.what;
    }
}

/* A derivative that is not finite (here infinite) is reported and stops the Newton
 * pre-steps with an error; the bracketing still solves x - 1 from 0. */
TEST(BrentSolver, NonFiniteDerivativeStopsTheNewtonPreSteps)
{
    block_problem p = scalar([](const double* x, double* f) {
        f[0] = x[0] - 1.0;
        return 0;
    }, 0.0);
    p.jacobian = [](const double*, double* j) { j[0] = HUGE_VAL; };
    p.directional_derivative = true;
    block_harness h(p, newton_options());
    ASSERT_EQ(h.solve(), 0);
    EXPECT_NEAR(h.model_x()[0], 1.0, 1e-14);
    EXPECT_TRUE(h.contains("W <NaNOutput category=\"warning\">Not a number in derivative from "
                           "<value name=\"block\">\"block 1\"</value>"));
    EXPECT_TRUE(h.contains("E <Error category=\"error\">Residual derivative function evaluation "
                           "failed during Newton for block"));
}

/* A probe whose residual is exactly zero ends the solve at that point: x - 1.001 from
 * 1 probes 0.999 and then 1 + 0.001, the root itself, and stops there. */
TEST(BrentSolver, ProbeWithAZeroResidualEndsTheSolve)
{
    const double root = 1.0 + 0.001;
    std::vector<double> points;
    block_harness h(scalar([&](const double* x, double* f) {
                        points.push_back(x[0]);
                        f[0] = x[0] - root;
                        return 0;
                    }, 1.0),
                    brent_options());
    ASSERT_EQ(h.solve(), 0);
    EXPECT_EQ(h.model_x()[0], root);
    EXPECT_EQ(points, (std::vector<double>{1.0, 1.0 - 0.001, root}));
}

/* The start fallbacks skip a candidate already tried: a later solve from 5 tries the
 * first solve's start 2, skips the minimum 2 (the same point) and takes the maximum
 * 10, where the residual (defined from 8 on) can be evaluated. */
TEST(BrentSolver, StartFallbacksSkipAPointAlreadyTried)
{
    block_problem p = scalar([](const double* x, double* f) {
        if (x[0] < 8.0) return 1;
        f[0] = x[0] - 9.0;
        return 0;
    }, 2.0);
    p.min = {2.0};
    p.max = {10.0};
    block_harness h(p, brent_options());
    ASSERT_EQ(h.solve(), 0);
    EXPECT_NEAR(h.model_x()[0], 9.0, 1e-13);
    h.model_x()[0] = 5.0;
    h.lines.clear();
    ASSERT_EQ(h.solve(1.0), 0);
    EXPECT_NEAR(h.model_x()[0], 9.0, 1e-13);
    std::vector<std::string> tries;
    for (const std::string& l : h.lines)
        if (l.find("will try") != std::string::npos) tries.push_back(l);
    ASSERT_EQ(tries.size(), 2u);
    EXPECT_NE(tries[0].find("        2.0000000000000000E+00</value>"), std::string::npos);
    EXPECT_NE(tries[1].find("        1.0000000000000000E+01</value>"), std::string::npos);
}

/* With bounds enforced the search interval is the bounds: x + 5 (root -5) with bounds
 * [0, 10] from 3 probes nothing below 0 and fails to bracket; x - 15 nothing above 10.
 * Without enforcement both roots are found outside the bounds. */
TEST(BrentSolver, EnforcedBoundsLimitTheSearchInterval)
{
    for (const double root : {-5.0, 15.0}) {
        for (const int enforce : {1, 0}) {
            std::vector<double> points;
            block_problem p = scalar([&points, root](const double* x, double* f) {
                points.push_back(x[0]);
                f[0] = x[0] - root;
                return 0;
            }, 3.0);
            p.min = {0.0};
            p.max = {10.0};
            zun_block_solver_options_t o = brent_options();
            o.enforce_bounds_flag = enforce;
            block_harness h(p, o);
            const int rc = h.solve();
            if (enforce) {
                EXPECT_EQ(rc, ZUN_BRENT_ROOT_BRACKETING_FAILED) << root;
                for (double x : points) {
                    EXPECT_GE(x, 0.0) << root;
                    EXPECT_LE(x, 10.0) << root;
                }
            } else {
                EXPECT_EQ(rc, 0) << root;
                EXPECT_NEAR(h.model_x()[0], root, 1e-13) << root;
            }
        }
    }
}
