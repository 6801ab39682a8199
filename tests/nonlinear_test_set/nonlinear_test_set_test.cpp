/* The MINPACK-1 test set: 55 cases, Jacobians that agree with central differences
 * at the starts and at perturbed points, and cminpack's published record (hybrd 50,
 * hybrj 49 of 55, the named failures) reproduced on these formulas. */
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nonlinear_test_set.h"
#include "nonlinear_test_set_cminpack.h"

namespace nts = nonlinear_test_set;

TEST(NonlinearTestSet, HasTheDriversFiftyFiveCases)
{
    // The count alone would pass a reordered table, so the first and last labels pin the order
    // too; FarAndPerturbedStarts pairs cases()[k] with perturbed_cases()[k] by index.
    EXPECT_EQ(nts::cases().size(), 55u);
    EXPECT_EQ(nts::case_label(nts::cases()[0]), "Rosenbrock n=2 x1");
    EXPECT_EQ(nts::case_label(nts::cases()[54]), "Broyden banded n=10 x100");
}

TEST(NonlinearTestSet, StartPointsFollowTheDriver)
{
    // Nine doubles hold the largest of the three starts taken here; the smaller problems reuse the
    // front of the buffer.
    double x[9];
    nts::start_point(nts::watson, 9, 10.0, x);  // zero start becomes the factor
    EXPECT_EQ(x[0], 10.0);
    EXPECT_EQ(x[8], 10.0);
    // The standard start (-1.2, 1) times the factor 10 gives (-12, 10).
    nts::start_point(nts::rosenbrock, 2, 10.0, x);
    EXPECT_EQ(x[0], -12.0);
    EXPECT_EQ(x[1], 10.0);
    nts::start_point(nts::chebyquad, 5, 1.0, x);
    EXPECT_DOUBLE_EQ(x[0], 1.0 / 6.0);
}

/* Far starts: each problem once, at its first size, 1000 times out; perturbed starts:
 * each component of the standard start times its own factor in [0.5, 1.5), the same in
 * every run, different between cases. */
TEST(NonlinearTestSet, FarAndPerturbedStarts)
{
    ASSERT_EQ(nts::far_cases().size(), 14u);
    // 14 entries with 14 distinct problem numbers mean that no problem appears twice.
    std::set<int> problems;
    for (const nts::test_case& c : nts::far_cases()) {
        problems.insert(c.problem);
        EXPECT_EQ(c.factor, 1000.0);
    }
    EXPECT_EQ(problems.size(), 14u);
    EXPECT_EQ(nts::case_label(nts::far_cases()[0]), "Rosenbrock n=2 x1000");

    // A fatal check, because the loop below indexes both tables up to 54.
    ASSERT_EQ(nts::perturbed_cases().size(), 55u);
    EXPECT_EQ(nts::case_label(nts::perturbed_cases()[0]), "Rosenbrock n=2 x1 perturbed");
    std::set<double> first_factors;
    for (size_t k = 0; k < 55; ++k) {
        const nts::test_case& c = nts::perturbed_cases()[k];
        const nts::test_case& plain = nts::cases()[k];
        EXPECT_EQ(c.problem, plain.problem);
        EXPECT_EQ(c.n, plain.n);
        std::vector<double> x(c.n), again(c.n), x0(c.n);
        // The same case is started twice and compared bit for bit, so a generator that carried
        // state from one call to the next would fail here.
        nts::case_start(c, x.data());
        nts::case_start(c, again.data());
        nts::case_start(plain, x0.data());
        EXPECT_EQ(x, again);
        for (int j = 0; j < c.n; ++j) {
            // A factor leaves a zero component at zero, and no factor can be recovered from it by
            // division.
            if (x0[j] == 0.0) {
                EXPECT_EQ(x[j], 0.0);
                continue;
            }
            const double factor = x[j] / x0[j];
            EXPECT_GE(factor, 0.5) << nts::case_label(c);
            EXPECT_LT(factor, 1.5) << nts::case_label(c);
            if (j == 0) first_factors.insert(factor);
        }
    }
    // At most 55 factors can be collected, one per case; a case whose first start component is
    // zero adds none, so the bound stays below 55.
    EXPECT_GT(first_factors.size(), 40u);
}

TEST(NonlinearTestSet, KnownRootsHaveZeroResidual)
{
    // The norms are compared with exactly 0.0, with no tolerance, so the residual terms must
    // cancel completely at these roots.
    const double ones[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(nts::residual_norm(nts::rosenbrock, 2, ones), 0.0);
    EXPECT_EQ(nts::residual_norm(nts::wood, 4, ones), 0.0);
    EXPECT_EQ(nts::residual_norm(nts::variably_dimensioned, 10, ones), 0.0);
    EXPECT_EQ(nts::residual_norm(nts::brown_almost_linear, 10, ones), 0.0);
    const double helix[3] = {1, 0, 0};
    EXPECT_EQ(nts::residual_norm(nts::helical_valley, 3, helix), 0.0);
}

TEST(NonlinearTestSet, JacobiansAgreeWithCentralDifferences)
{
    for (const nts::test_case& c : nts::cases()) {
        const int n = c.n;
        std::vector<double> x(n), xp(n), jac(n * n), fp(n), fm(n);
        nts::start_point(c.problem, n, c.factor, x.data());
        for (int trial = 0; trial < 2; ++trial) {
            for (int j = 0; j < n; ++j) {  // second trial: off the symmetric start
                // Trial 0 multiplies the shift by zero and tests the start itself. In trial 1 each
                // component moves by its own amount: x[0] = -1.2 shifts by 0.01 * 1 * 2.2 = 0.022
                // to -1.178.
                xp[j] = x[j] + trial * 0.01 * (j + 1) * (1.0 + std::fabs(x[j]));
            }
            nts::jacobian(c.problem, n, xp.data(), jac.data());
            // The tolerance grows with the largest Jacobian entry but never falls below 1e-5: a
            // largest entry of 1000 allows an error of 0.01, since rounding in the differences
            // grows with the size of F.
            double scale = 1.0;
            for (double v : jac) {
                scale = std::max(scale, std::fabs(v));
            }
            for (int j = 0; j < n; ++j) {
                // The step follows the size of the component, 1e-4 at x = 99, and the added 1
                // keeps it at 1e-6 when x is zero.
                const double h = 1e-6 * (1.0 + std::fabs(xp[j]));
                const double keep = xp[j];
                xp[j] = keep + h;
                nts::residual(c.problem, n, xp.data(), fp.data());
                xp[j] = keep - h;
                nts::residual(c.problem, n, xp.data(), fm.data());
                // Restored from the saved value, since adding and subtracting h could leave a
                // rounding error for the columns that follow.
                xp[j] = keep;
                for (int i = 0; i < n; ++i) {
                    const double fd = (fp[i] - fm[i]) / (2 * h);
                    // Storage is column-major: row i, column j sits at i + j * n, so (1, 2) with n
                    // = 3 is element 7.
                    EXPECT_NEAR(jac[i + j * n], fd, 1e-5 * scale)
                        << nts::case_label(c) << " trial " << trial << " at (" << i << "," << j
                        << ")";
                }
            }
        }
    }
}

/* The record of cminpack 1.3.6 on this machine class: which cases stay unsolved. */
TEST(NonlinearTestSet, CminpackReproducesThePublishedRecord)
{
    const std::set<std::string> hybrd_unsolved = {
        "Powell badly scaled n=2 x10", "Chebyquad n=7 x100", "Chebyquad n=8 x1",
        "trigonometric n=10 x1", "Broyden tridiagonal n=10 x1"};
    std::set<std::string> hybrj_unsolved = hybrd_unsolved;
    // hybrj misses these six, hybrd the five above, which gives the totals 55 - 6 = 49 and 55 - 5
    // = 50 checked at the end.
    hybrj_unsolved.insert("Watson n=9 x10");
    int hybrd_solved = 0, hybrj_solved = 0;
    for (const nts::test_case& c : nts::cases()) {
        const std::string label = nts::case_label(c);
        const nts::reference_result d = nts::run_hybrd(c);
        const nts::reference_result j = nts::run_hybrj(c);
        hybrd_solved += d.solved();
        hybrj_solved += j.solved();
        // Equality works both ways: a listed case that gets solved fails just like an unlisted one
        // that does not. The totals alone would miss two cases trading places.
        EXPECT_EQ(d.solved(), hybrd_unsolved.count(label) == 0) << "hybrd " << label << " " << d.norm;
        EXPECT_EQ(j.solved(), hybrj_unsolved.count(label) == 0) << "hybrj " << label << " " << j.norm;
    }
    EXPECT_EQ(hybrd_solved, 50);
    EXPECT_EQ(hybrj_solved, 49);
}
