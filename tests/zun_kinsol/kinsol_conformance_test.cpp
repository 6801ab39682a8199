/* The MINPACK-1 test set (55 cases of the hybrd driver) through the Newton solver
 * kind with the default options and each Jacobian calculation mode, judged as the
 * test set judges: ||F||_2 <= 1e-8 at the iterate the model holds afterwards. The
 * reference is cminpack's hybrj on the same problems in the same run. */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "block_harness.h"
#include "block_solver_conformance.h"
#include "conformance.h"
#include "nonlinear_test_set_cminpack.h"

namespace nts = nonlinear_test_set;

namespace {

/* Cases hybrj solves that the damped Newton method with its line search does not
 * solve from the standard start with the default options (measured, traced):
 * - Wood x10: the residual scaling from the start point, where the derivatives are
 *   large, makes the scaled residual of the first run small far from the root (1e-6
 *   scaled at ||F|| = 0.46); that run creeps (a fresh Jacobian at every iteration, step
 *   lengths near 0.01) to the iteration limit, since it ends only through the step test;
 *   the rescaled run, and the re-solve with the scaling of its end point, stop at a
 *   scaled residual below 1e-6 whose unscaled norm is still above 1e-8. It solves with
 *   1000 iterations, and without residual scaling.
 * - Wood x100, Chebyquad n=5 x100, n=6 x10 and x100, n=7 x10, Brown almost-linear n=10
 *   x1, trigonometric x10 and x100, variably dimensioned x100: full Newton steps, which
 *   no step limit shortens with the default step-limit factor, leave the start region;
 *   the iterates diverge or the line search stalls at a non-zero minimum of the scaled
 *   norm. (Chebyquad n=5 x100 solves with 1000 iterations, Brown n=10 x1 without
 *   residual scaling.)
 * Brown almost-linear n=10 x100 and Chebyquad n=5 x10 used to end in a success judged
 * with the scale factors of a far-away point; they are solved since such a success is
 * solved once more with the factors of its own point. */
const std::set<std::string> newton_hard = {
    "Wood n=4 x10",          "Wood n=4 x100",          "Chebyquad n=5 x100",
    "Chebyquad n=6 x10",     "Chebyquad n=6 x100",     "Chebyquad n=7 x10",
    "Brown almost-linear n=10 x1", "trigonometric n=10 x10", "trigonometric n=10 x100",
    "variably dimensioned n=10 x100"};

/* Cases hybrj does not solve that the Newton method solves with the default options
 * (measured). */
const std::set<std::string> newton_beyond_hybrj = {
    "Powell badly scaled n=2 x10", "trigonometric n=10 x1", "Broyden tridiagonal n=10 x1"};

zun_block_solver_options_t options_with_mode(int mode) {
    zun_block_solver_options_t o;
    zun_block_solver_init_default_options(&o);
    o.jacobian_calculation_mode = static_cast<zun_block_solver_jacobian_calculation_mode_t>(mode);
    return o;
}

}  // namespace

/* Every case hybrj solves, apart from the measured hard ones, is solved with the
 * default options (one-sided differences). */
TEST(KinsolConformance, SolvesTheCasesHybrjSolves)
{
    int solved = 0;
    for (const nts::test_case& c : nts::cases()) {
        const std::string label = nts::case_label(c);
        const conformance_result r = run_conformance_case(c, options_with_mode(0), false);
        solved += r.solved();
        if (nts::run_hybrj(c).solved() && newton_hard.count(label) == 0) {
            EXPECT_TRUE(r.solved()) << label << " norm " << r.norm << " flag " << r.flag;
        }
    }
    EXPECT_GE(solved, 42);
}

/* The measured cases beyond hybrj stay solved, and hybrj indeed misses them. */
TEST(KinsolConformance, SolvesCasesHybrjMisses)
{
    int seen = 0;
    for (const nts::test_case& c : nts::cases()) {
        const std::string label = nts::case_label(c);
        if (newton_beyond_hybrj.count(label) == 0) continue;
        ++seen;
        EXPECT_FALSE(nts::run_hybrj(c).solved()) << label;
        const conformance_result r = run_conformance_case(c, options_with_mode(0), false);
        EXPECT_TRUE(r.solved()) << label << " norm " << r.norm << " flag " << r.flag;
    }
    EXPECT_EQ(seen, 3);
}

/* Every calculation mode solves the large majority of the table. */
TEST(KinsolConformance, EveryJacobianCalculationModeSolvesTheTable)
{
    for (int mode = 0; mode <= 9; ++mode) {
        int solved = 0;
        for (const nts::test_case& c : nts::cases()) {
            const conformance_result r = run_conformance_case(c, options_with_mode(mode), mode >= 8);
            solved += r.solved();
        }
        EXPECT_GE(solved, 38) << "mode " << mode;
    }
}

/* A reported success is a point near a root, in every calculation mode. The acceptance
 * test works on scaled residuals whose factors come from an earlier Jacobian; without
 * the check at the solution's own scaling, Brown almost-linear n=10 x100 was accepted at
 * ||F|| = 1.13 and Watson n=9 x10 (mode 4) at ||F|| = 1.7e4. The bound is loose on
 * purpose: it catches acceptances far from a root, not the last digits. */
TEST(KinsolConformance, ReportedSuccessIsNearARoot)
{
    for (int mode = 0; mode <= 9; ++mode) {
        for (const nts::test_case& c : nts::cases()) {
            const conformance_result r = run_conformance_case(c, options_with_mode(mode), mode >= 8);
            if (r.flag == 0) {
                EXPECT_LE(r.norm, 1e-3) << nts::case_label(c) << " mode " << mode;
            }
        }
    }
}

/* Watson n=9 x10 with central differences at bounds solved twice (mode 4) ends, even
 * after the re-solve with the factors of its end point, in a success that holds only
 * under the factors of another point: it is refused with one error in the first solve. */
TEST(KinsolConformance, SuccessOnlyUnderForeignScalingIsRefused)
{
    const nts::test_case* watson = nullptr;
    for (const nts::test_case& c : nts::cases())
        if (nts::case_label(c) == "Watson n=9 x10") watson = &c;
    ASSERT_NE(watson, nullptr);
    block_problem p;
    p.n = watson->n;
    const int problem = watson->problem, n = watson->n;
    p.residual = [problem, n](const double* x, double* f) {
        nts::residual(problem, n, x, f);
        return 0;
    };
    p.start.resize(n);
    nts::start_point(problem, n, watson->factor, p.start.data());
    block_harness h(p, options_with_mode(4), 3);
    EXPECT_NE(h.solve(), 0);
    EXPECT_TRUE(h.contains(
        "E <Error category=\"error\">The residuals of <value name=\"block\">\"block 1\"</value> "
        "are within the tolerance only with the scaling of another point; the solution is not "
        "accepted</Error>"));
}

/* The block-solver conformance suite for the Newton kind: the cases hybrj solves but
 * the measured hard ones, and the measured ones beyond hybrj. The block offers no
 * derivative, as in the table above. */
INSTANTIATE_TEST_SUITE_P(Newton, BlockSolverConformance,
                         ::testing::Values(kind_conformance{"Newton", ZUN_KINSOL_SOLVER, false,
                                                            true, newton_hard,
                                                            newton_beyond_hybrj}),
                         conformance_name);
