/* The Brent method on one-variable blocks with closed-form roots. */
#include <cfloat>
#include <cmath>
#include <functional>
#include <utility>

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

/* A residual that cannot be evaluated below 1 (log): the downward steps halve until
 * the lower limit closes, and the root e is found upward. */
TEST(BrentSolver, BracketsAroundAFailingRegion)
{
    block_harness h(scalar([](const double* x, double* f) {
                        if (x[0] <= 1.0) return 1;
                        f[0] = 1.0 - std::log(x[0]);
                        return 0;
                    }, 1.5),
                    brent_options());
    EXPECT_EQ(h.solve(), 0);
    EXPECT_NEAR(h.model_x()[0], std::exp(1.0), 1e-12);
}
