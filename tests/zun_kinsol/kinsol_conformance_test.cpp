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

/* Cases hybrj solves that the Newton kind does not solve from the standard start with
 * the default options, its last fallback included (measured, traced):
 * - Chebyquad n=5 x10 ends in a success by the block's own test: the rescaled run stops
 *   once the largest scaled residual is below the tolerance 1e-6, here at ||F|| = 7.7e-7,
 *   above the test set's 1e-8; no fallback runs for a success. It solves with res_tol
 *   1e-10.
 * - trigonometric x100: full Newton steps leave the start region and the line search
 *   stalls at a non-zero minimum of the scaled norm; every attempt of the fallback (the
 *   Powell hybrid rounds, pseudo-transient continuation, Levenberg-Marquardt, each with
 *   a Newton run from its result) stops at a local minimum too (||F|| = 5.7e-3).
 * Wood x10 and x100, Chebyquad n=5 x100, n=6 x10 and x100, n=7 x10, Brown almost-linear
 * n=10 x1, trigonometric x10 and variably dimensioned x100 are solved since the last
 * fallback (Wood x10, a success at ||F|| = 7.3e-5 by its scaled residuals, by the Newton
 * run that follows such a success). */
const std::set<std::string> newton_hard = {"Chebyquad n=5 x10", "trigonometric n=10 x100"};

/* Cases hybrj does not solve that the Newton method solves with the default options
 * (measured). */
const std::set<std::string> newton_beyond_hybrj = {
    "Powell badly scaled n=2 x10", "trigonometric n=10 x1", "Broyden tridiagonal n=10 x1",
    "Watson n=9 x10", "Chebyquad n=7 x100"};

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
        if (nts::run_hybrj(c).solved()) {
            EXPECT_EQ(r.solved(), newton_hard.count(label) == 0)
                << label << " norm " << r.norm << " flag " << r.flag;
        }
    }
    EXPECT_GE(solved, 52);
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
    EXPECT_EQ(seen, 5);
}

/* Every calculation mode solves what it measures with the last fallback: central
 * differences (mode 1) and the block's own Jacobian (mode 8) one case more than the
 * others. */
TEST(KinsolConformance, EveryJacobianCalculationModeSolvesTheTable)
{
    const int at_least[10] = {52, 53, 52, 52, 52, 52, 52, 52, 53, 52};
    for (int mode = 0; mode <= 9; ++mode) {
        int solved = 0;
        for (const nts::test_case& c : nts::cases()) {
            const conformance_result r = run_conformance_case(c, options_with_mode(mode), mode >= 8);
            solved += r.solved();
        }
        EXPECT_GE(solved, at_least[mode]) << "mode " << mode;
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
 * under the factors of another point: without the last fallback it is refused with one
 * error in the first solve; the fallback solves it. */
TEST(KinsolConformance, SuccessOnlyUnderForeignScalingIsRefused)
{
    const nts::test_case* watson = nullptr;
    for (const nts::test_case& c : nts::cases())
        if (nts::case_label(c) == "Watson n=9 x10") watson = &c;
    ASSERT_NE(watson, nullptr);
    const block_problem p = conformance_problem(*watson, false);
    const int problem = watson->problem, n = watson->n;
    const char* const refused =
        "E <Error category=\"error\">The residuals of <value name=\"block\">\"block 1\"</value> "
        "are within the tolerance only with the scaling of another point; the solution is not "
        "accepted</Error>";
    zun_block_solver_options_t off = options_with_mode(4);
    off.experimental_mode |= zun_block_solver_experimental_no_fallback;
    block_harness h(p, off, 3);
    EXPECT_NE(h.solve(), 0);
    EXPECT_TRUE(h.contains(refused));

    block_harness with(p, options_with_mode(4), 3);
    EXPECT_EQ(with.solve(), 0);
    EXPECT_FALSE(with.contains(refused));
    EXPECT_LE(nts::residual_norm(problem, n, with.model_x().data()), 1e-8);
}

namespace {

/* Brown almost-linear n=10 from the standard start: the prescribed runs fail (the full
 * step leaves the region where a residual is legal, the rescaled run creeps), the last
 * fallback solves it. Its root from this start is x = (1, ..., 1). */
block_problem brown_almost_linear_10() {
    return conformance_problem({nts::brown_almost_linear, 10, 1.0}, false);
}

const char* const powell_fallback_line =
    "I <PowellHybridFallback>Attempting the Powell hybrid method from the initial guess in "
    "<value name=\"block\">\"block 1\"</value></PowellHybridFallback>";
const char* const newton_fallback_line =
    "I <NewtonFallback>Attempting Newton iterations with a new Jacobian and scaling from the "
    "Powell hybrid result in <value name=\"block\">\"block 1\"</value></NewtonFallback>";
const char* const rescaled_failure_line =
    "E <Error category=\"error\">Could not converge after re-scaling equations in <value "
    "name=\"block\">\"block 1\"</value></Error>";

}  // namespace

/* The last fallback runs after the prescribed attempts failed, logs each of its two
 * attempts, and its success replaces their failure message. The block is then left as
 * after a normal success: the next solve from the root needs no new Jacobian and no
 * fallback. */
TEST(KinsolConformance, LastFallbackSolvesWhatThePrescribedRunsMiss)
{
    block_harness h(brown_almost_linear_10(), options_with_mode(0), 4);
    ASSERT_EQ(h.solve(), 0);
    for (double v : h.model_x()) EXPECT_NEAR(v, 1.0, 1e-9);
    EXPECT_TRUE(h.contains(powell_fallback_line));
    EXPECT_TRUE(h.contains(newton_fallback_line));
    EXPECT_FALSE(h.contains(rescaled_failure_line));
    const std::vector<std::string>& lines = h.lines;
    const auto at = [&lines](const char* text) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == text) return i;
        return lines.size();
    };
    EXPECT_LT(at("I <Rescaling>Attempting rescaling in <value name=\"block\">\"block 1\"</value>"
                 "</Rescaling>"),
              at(powell_fallback_line));
    EXPECT_LT(at(powell_fallback_line), at(newton_fallback_line));

    const int jacobians = h.solver()->nb_jevals;
    const size_t from = h.lines.size();
    ASSERT_EQ(h.solve(1.0), 0);
    EXPECT_EQ(h.solver()->nb_jevals, jacobians);
    for (size_t i = from; i < h.lines.size(); ++i)
        EXPECT_EQ(h.lines[i].find("Fallback"), std::string::npos) << h.lines[i];
    for (double v : h.model_x()) EXPECT_NEAR(v, 1.0, 1e-9);
}

/* Experimental bit 8192 switches the fallback off: the solve fails as the prescribed
 * runs do, with their failure message and no fallback attempt. */
TEST(KinsolConformance, NoFallbackBitKeepsThePrescribedFailure)
{
    zun_block_solver_options_t o = options_with_mode(0);
    o.experimental_mode |= zun_block_solver_experimental_no_fallback;
    EXPECT_EQ(o.experimental_mode, 8192);
    block_harness h(brown_almost_linear_10(), o, 4);
    EXPECT_NE(h.solve(), 0);
    EXPECT_TRUE(h.contains(rescaled_failure_line));
    for (const std::string& line : h.lines)
        EXPECT_EQ(line.find("Fallback"), std::string::npos) << line;
    EXPECT_GT(nts::residual_norm(nts::brown_almost_linear, 10, h.model_x().data()), 1e-3);
}

/* The far starts (1000 times the standard start) and the perturbed standard starts:
 * the solved counts measured with the fallback (without it: 8 of 14 and 40 of 55). On
 * every set, a case solved without the fallback is solved with it in exactly the same
 * residual evaluations: the fallback runs only after a failure, and the Newton run after
 * a success only when its unscaled residuals exceed the tolerance. */
TEST(KinsolConformance, FarAndPerturbedStartsAndTheCostOfTheFallback)
{
    zun_block_solver_options_t off = options_with_mode(0);
    off.experimental_mode |= zun_block_solver_experimental_no_fallback;
    struct set {
        const std::vector<nts::test_case>* cases;
        int at_least;
    };
    const set sets[] = {
        {&nts::cases(), 52}, {&nts::far_cases(), 12}, {&nts::perturbed_cases(), 53}};
    for (const set& s : sets) {
        int solved = 0;
        for (const nts::test_case& c : *s.cases) {
            const conformance_result with = run_conformance_case(c, options_with_mode(0), false);
            const conformance_result without = run_conformance_case(c, off, false);
            solved += with.solved();
            if (without.solved()) {
                EXPECT_EQ(with.nfev, without.nfev) << nts::case_label(c);
                EXPECT_EQ(with.norm, without.norm) << nts::case_label(c);
            }
        }
        EXPECT_GE(solved, s.at_least) << s.cases->size() << " cases";
    }
    EXPECT_EQ(nts::far_cases().size(), 14u);
    EXPECT_EQ(nts::perturbed_cases().size(), 55u);
}


/* Wood x10: the rescaled run ends in a success by the scaled residuals at ||F|| = 7.3e-5
 * (the largest unscaled residual is above the tolerance 1e-6). One more Newton run from
 * there, with a Jacobian and scaling of that point, reaches a root (the one near
 * (-0.97, 0.95, -0.97, 0.95), a stationary point of Wood's function); without the
 * fallback the loose success stands. */
TEST(KinsolConformance, SuccessLooseUnscaledIsRefinedByANewtonRun)
{
    const block_problem p = conformance_problem({nts::wood, 4, 10.0}, false);
    const char* const refinement =
        "I <NewtonRefinement>Attempting Newton iterations with a new Jacobian and scaling from a "
        "solution whose residuals exceed the tolerance unscaled in <value "
        "name=\"block\">\"block 1\"</value></NewtonRefinement>";

    block_harness h(p, options_with_mode(0), 4);
    ASSERT_EQ(h.solve(), 0);
    EXPECT_TRUE(h.contains(refinement));
    EXPECT_LE(nts::residual_norm(nts::wood, 4, h.model_x().data()), 1e-8);
    EXPECT_NEAR(h.model_x()[0], -0.968, 1e-3);

    zun_block_solver_options_t off = options_with_mode(0);
    off.experimental_mode |= zun_block_solver_experimental_no_fallback;
    block_harness loose(p, off, 4);
    ASSERT_EQ(loose.solve(), 0);
    EXPECT_FALSE(loose.contains(refinement));
    const double norm = nts::residual_norm(nts::wood, 4, loose.model_x().data());
    EXPECT_GT(norm, 1e-6);
    EXPECT_LT(norm, 1e-3);
}


/* The fallback's later attempts, each shown on the case it solves: Wood from 1000 times
 * its start by the pseudo-transient continuation from the initial guess, Chebyquad n=7
 * x100 (which neither hybrd nor hybrj solves) by Levenberg-Marquardt; each followed by
 * its Newton run, and the root checked by the test set's own residual. */
TEST(KinsolConformance, LaterFallbackAttemptsSolveWhatThePowellRoundsMiss)
{
    struct row {
        int problem, n;
        double factor;
        const char* attempt;
        const char* newton_from;
    };
    const row rows[] = {
        {nts::wood, 4, 1000.0,
         "I <PseudoTransientFallback>Attempting pseudo-transient continuation from the initial "
         "guess in <value name=\"block\">\"block 1\"</value></PseudoTransientFallback>",
         "I <NewtonFallback>Attempting Newton iterations with a new Jacobian and scaling from the "
         "pseudo-transient result in <value name=\"block\">\"block 1\"</value></NewtonFallback>"},
        {nts::chebyquad, 7, 100.0,
         "I <LevenbergMarquardtFallback>Attempting Levenberg-Marquardt on the scaled residuals "
         "from the initial guess in <value name=\"block\">\"block 1\"</value>"
         "</LevenbergMarquardtFallback>",
         "I <NewtonFallback>Attempting Newton iterations with a new Jacobian and scaling from the "
         "Levenberg-Marquardt result in <value name=\"block\">\"block 1\"</value>"
         "</NewtonFallback>"},
    };
    for (const row& r : rows) {
        const block_problem p = conformance_problem({r.problem, r.n, r.factor}, false);
        const int problem = r.problem, n = r.n;
        block_harness h(p, options_with_mode(0), 4);
        EXPECT_EQ(h.solve(), 0) << r.attempt;
        EXPECT_TRUE(h.contains(r.attempt));
        EXPECT_TRUE(h.contains(r.newton_from));
        EXPECT_LE(nts::residual_norm(problem, n, h.model_x().data()), 1e-8) << r.attempt;
    }
}

/* The block-solver conformance suite for the Newton kind: the cases hybrj solves but
 * the measured hard ones, and the measured ones beyond hybrj. The block offers no
 * derivative, as in the table above. */
INSTANTIATE_TEST_SUITE_P(Newton, BlockSolverConformance,
                         ::testing::Values(kind_conformance{"Newton", ZUN_KINSOL_SOLVER, false,
                                                            true, newton_hard,
                                                            newton_beyond_hybrj}),
                         conformance_name);
