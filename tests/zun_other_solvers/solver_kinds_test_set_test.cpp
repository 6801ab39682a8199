/* The solver kinds on the 55 cases of the MINPACK-1 test set, next to cminpack's
 * hybrj called directly with MINPACK's driver settings (the reference: 49 cases end
 * with ||F||_2 <= 1e-8).
 *
 * The Powell adapter runs the same hybrj but picks its own settings from the block
 * options: step tolerance max(res_tol, min_tol) = 1e-6 instead of sqrt(eps), at most
 * 200 residual evaluations instead of 100 (n + 1), and a stop without progress
 * (exit flags 4 and 5) counts as success only when the scaled residual at a fresh
 * Jacobian is within the block tolerance. Every case hybrj solves is solved by the
 * adapter, or it is listed below with the rule that makes the difference, and the rule
 * is shown to be the cause.
 * The real-time kind is Newton with the Jacobian of the solve's start (a chord
 * iteration) and at most 20 iterations: the cases where it converges are listed.
 * Non-convergence is not a failure; a solve fails only when the finite-difference
 * Jacobian is exactly singular or the iterates run into residuals that are not
 * finite. */
#include "solver_kinds_test_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "block_solver_conformance.h"
#include "nonlinear_test_set_cminpack.h"

namespace {

using nonlinear_test_set::case_label;
using nonlinear_test_set::cases;
using label_set = std::set<std::string>;

/* Solved by hybrj but ended by the adapter's step tolerance 1e-6 at 1e-8 < ||F|| (the
 * iterate is within the block tolerance). */
const label_set step_tolerance_rule = {
    "Wood n=4 x1",
    "Chebyquad n=6 x100",
    "Chebyquad n=9 x1",
    "discrete boundary value n=10 x100",
    "trigonometric n=10 x100",
    "Broyden tridiagonal n=10 x100",
    "Broyden banded n=10 x1",
    "Broyden banded n=10 x10",
    "Broyden banded n=10 x100",
};

/* hybrj needs more than the adapter's 200 residual evaluations (exit flag 2). */
const label_set evaluation_budget_rule = {
    "Wood n=4 x10",
    "Wood n=4 x100",
    "Chebyquad n=5 x100",
    "Chebyquad n=7 x10",
};

/* The root is singular: hybrj ends at ||F|| ~ 1e-34 with exit flag 4 or 5. The adapter
 * judges that stop by the residual and accepts it, at the cost of one more Jacobian
 * and one residual evaluation that puts the model at the result. */
const label_set exit_flag_rule = {
    "Powell singular n=4 x1",
    "Powell singular n=4 x10",
    "Powell singular n=4 x100",
};

/* The real-time kind's weighted step falls below 1 within 20 iterations. */
const label_set realtime_converges = {
    "Rosenbrock n=2 x1",
    "Rosenbrock n=2 x10",
    "Rosenbrock n=2 x100",
    "discrete boundary value n=10 x1",
    "discrete boundary value n=10 x10",
    "discrete integral equation n=1 x1",
    "discrete integral equation n=1 x10",
    "discrete integral equation n=10 x1",
    "discrete integral equation n=10 x10",
    "Broyden tridiagonal n=10 x1",
};

/* The finite-difference Jacobian at the start is exactly singular (a row's change is
 * below the resolution of its residual): the factorization fails, -1. */
const label_set realtime_singular_start = {
    "Brown almost-linear n=30 x1",
    "Brown almost-linear n=40 x1",
    "variably dimensioned n=10 x100",
};

/* The iteration runs into residuals that are not finite (Chebyquad outside [0, 1],
 * overflow of Brown's product and of Watson's sums): the solve fails, -1, instead of
 * leaving NaN in the model. */
const label_set realtime_non_finite = {
    "Watson n=9 x10",
    "Chebyquad n=5 x10",
    "Chebyquad n=5 x100",
    "Chebyquad n=6 x1",
    "Chebyquad n=6 x10",
    "Chebyquad n=6 x100",
    "Chebyquad n=7 x1",
    "Chebyquad n=7 x10",
    "Chebyquad n=7 x100",
    "Chebyquad n=8 x1",
    "Chebyquad n=9 x1",
    "Brown almost-linear n=10 x1",
    "Brown almost-linear n=10 x10",
    "Brown almost-linear n=10 x100",
};

bool in(const label_set& s, const std::string& label) { return s.count(label) > 0; }

TEST(SolverKindsTestSet, PowellAdapterSolvesWhatHybrjSolvesExceptByItsOwnRules) {
    solver_kind_runner runner;
    int reference_solved = 0, adapter_solved = 0;
    for (const auto& c : cases()) {
        const std::string label = case_label(c);
        const auto ref = nonlinear_test_set::run_hybrj(c);
        const auto mp = runner.run(ZUN_MINPACK_SOLVER, c);
        ASSERT_TRUE(mp.available);
        reference_solved += ref.solved();
        adapter_solved += mp.solved();
        if (!ref.solved()) continue;
        if (in(step_tolerance_rule, label)) {
            EXPECT_EQ(mp.rc, 0) << label;
            EXPECT_GT(mp.norm, 1e-8) << label;
            EXPECT_LT(mp.norm, 1e-5) << label;
        } else if (in(evaluation_budget_rule, label)) {
            EXPECT_EQ(mp.rc, -1) << label;
            EXPECT_GT(ref.nfev, 200) << label;
            EXPECT_EQ(mp.fevals, 200) << label;
        } else if (in(exit_flag_rule, label)) {
            EXPECT_EQ(mp.rc, 0) << label;
            EXPECT_LT(mp.norm, 1e-30) << label;
        } else {
            EXPECT_TRUE(mp.solved()) << label << ": rc " << mp.rc << ", norm " << mp.norm;
        }
    }
    EXPECT_EQ(reference_solved, 49);
    EXPECT_EQ(adapter_solved, 49 - 13);
}

/* With the block tolerance at sqrt(eps) the adapter's step tolerance is hybrj's, and
 * it retraces hybrj exactly (same evaluations, same end) on every case but those of
 * the evaluation budget, and solves each: the step tolerance is the whole difference
 * on its cases. A singular root adds the Jacobian and the residual of its judgement. */
TEST(SolverKindsTestSet, PowellAdapterWithHybrjsToleranceRetracesHybrj) {
    solver_kind_runner runner;
    const auto tight = [](zun_block_solver_options_t& o) {
        o.res_tol = std::sqrt(2.220446049250313e-16);
    };
    for (const auto& c : cases()) {
        const std::string label = case_label(c);
        const auto ref = nonlinear_test_set::run_hybrj(c);
        if (!ref.solved() || in(evaluation_budget_rule, label)) continue;
        const auto mp = runner.run(ZUN_MINPACK_SOLVER, c, tight);
        const int judged = in(exit_flag_rule, label) ? 1 : 0;
        EXPECT_EQ(mp.fevals, ref.nfev + judged) << label;
        EXPECT_EQ(mp.jevals, ref.njev + judged) << label;
        EXPECT_NEAR(mp.norm, ref.norm, 1e-12 * ref.norm + 1e-30) << label;
        EXPECT_EQ(mp.rc, 0) << label;
    }
}

TEST(SolverKindsTestSet, RealTimeKindConvergesOnItsCasesAndNeverFailsOtherwise) {
    solver_kind_runner runner;

    int converged = 0;
    for (const auto& c : cases()) {
        const std::string label = case_label(c);
        const auto rt = runner.run(ZUN_REALTIME_SOLVER, c);
        ASSERT_TRUE(rt.available);
        converged += rt.converged;
        if (in(realtime_singular_start, label) || in(realtime_non_finite, label)) {
            EXPECT_EQ(rt.rc, -1) << label;
            continue;
        }
        EXPECT_EQ(rt.rc, 0) << label;
        EXPECT_EQ(rt.converged, in(realtime_converges, label)) << label;
        if (rt.converged) {
            EXPECT_LT(rt.norm, 1e-5) << label;
        } else {
            EXPECT_EQ(rt.iterations, 20) << label;
        }
    }
    EXPECT_EQ(converged, 10);
}

/* The block-solver conformance suite for the other kinds. Powell: the cases hybrj
 * solves but those of the adapter's step-tolerance and budget rules (its stops at a
 * singular root are accepted by their residual). Real-time, simple Newton and linear:
 * the cases each solves to the test set's criterion (measured). */
label_set union_of(std::initializer_list<const label_set*> sets) {
    label_set out;
    for (const label_set* s : sets) out.insert(s->begin(), s->end());
    return out;
}

/* Of the cases where the real-time kind converges, those it ends within 1e-8: its
 * convergence test is the weighted step, not the residual. */
const label_set realtime_solves = {
    "Rosenbrock n=2 x1",
    "Rosenbrock n=2 x10",
    "Rosenbrock n=2 x100",
    "discrete boundary value n=10 x1",
    "discrete integral equation n=1 x1",
};

/* Undamped Newton with a difference Jacobian: the cases it solves from the standard
 * start. */
const label_set simple_newton_solves = {
    "Rosenbrock n=2 x1",
    "Rosenbrock n=2 x10",
    "Rosenbrock n=2 x100",
    "Powell singular n=4 x1",
    "Powell singular n=4 x10",
    "Powell singular n=4 x100",
    "Powell badly scaled n=2 x1",
    "Powell badly scaled n=2 x10",
    "Wood n=4 x1",
    "Wood n=4 x10",
    "Wood n=4 x100",
    "helical valley n=3 x1",
    "helical valley n=3 x10",
    "helical valley n=3 x100",
    "Watson n=6 x1",
    "Watson n=6 x10",
    "Watson n=9 x1",
    "Watson n=9 x10",
    "Chebyquad n=5 x1",
    "Brown almost-linear n=10 x1",
    "Brown almost-linear n=10 x100",
    "discrete boundary value n=10 x1",
    "discrete boundary value n=10 x10",
    "discrete boundary value n=10 x100",
    "discrete integral equation n=1 x1",
    "discrete integral equation n=1 x10",
    "discrete integral equation n=1 x100",
    "discrete integral equation n=10 x1",
    "discrete integral equation n=10 x10",
    "discrete integral equation n=10 x100",
    "trigonometric n=10 x1",
    "variably dimensioned n=10 x1",
    "variably dimensioned n=10 x10",
    "variably dimensioned n=10 x100",
    "Broyden tridiagonal n=10 x1",
    "Broyden tridiagonal n=10 x10",
    "Broyden tridiagonal n=10 x100",
    "Broyden banded n=10 x1",
    "Broyden banded n=10 x10",
    "Broyden banded n=10 x100",
};

/* One linear step from the start solves none of these nonlinear systems. */
const label_set linear_solves = {};

INSTANTIATE_TEST_SUITE_P(
    Kinds, BlockSolverConformance,
    ::testing::Values(
        kind_conformance{"Powell", ZUN_MINPACK_SOLVER, true, true,
                         union_of({&step_tolerance_rule, &evaluation_budget_rule}),
                         {}},
        kind_conformance{"RealTime", ZUN_REALTIME_SOLVER, true, false, {}, realtime_solves},
        kind_conformance{"SimpleNewton", ZUN_SIMPLE_NEWTON_SOLVER, true, false, {},
                         simple_newton_solves},
        kind_conformance{"Linear", ZUN_LINEAR_SOLVER, true, false, {}, linear_solves}),
    conformance_name);

}  // namespace
