/* Where the Newton solver starts: the nominal values as a fallback start during
 * initialization, and the iterate and solver state saved at completed integrator
 * steps and restored at the next solve. */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "block_harness.h"
#include "kinsol_log_lines.h"

namespace {

const std::string evaluation_fallback =
    "W <NominalsAsInitialGuess category=\"warning\">Failed to evaluate the residual using the "
    "default initial guess. Attempting using the nominal values in <value name=\"block\">\"block "
    "1\"</value></NominalsAsInitialGuess>";
const std::string solution_fallback =
    "W <NominalsAsInitialGuess category=\"warning\">Failed to compute a solution using the default "
    "initial guess. Attempting using the nominal values in <value name=\"block\">\"block "
    "1\"</value></NominalsAsInitialGuess>";
const std::string initial_evaluation_failed =
    "E <InitialEvaluation category=\"error\">Residual function evaluation failed at initial point "
    "for <value name=\"block\">\"block 1\"</value></InitialEvaluation>";

}  // namespace

/* log(sign * x0) = log 3 (defined only for sign * x0 > 0) and x1 = 2, started where
 * the log is undefined. With the fallback on and no start value for x0 the solve
 * restarts from the nominal 2, or from -2 when the maximum lies below the nominal,
 * and reaches the root sign * 3. Without the fallback, or when every variable has a
 * start value, the failed first evaluation fails the solve. */
TEST(KinsolStartValues, NominalsReplaceAStartWhereTheResidualFails) {
    struct row {
        const char* name;
        double sign, start, max;
        int start_set, fallback;
        bool solved;
    };
    const row rows[] = {
        {"nominal", 1.0, -1.0, DBL_MAX, 0, 1, true},
        {"negated nominal", -1.0, 1.0, 1.0, 0, 1, true},
        {"fallback off", 1.0, -1.0, DBL_MAX, 0, 0, false},
        {"start value set", 1.0, -1.0, DBL_MAX, 1, 1, false},
    };
    for (const row& r : rows) {
        block_problem p;
        p.n = 2;
        const double sign = r.sign;
        p.residual = [sign](const double* x, double* f) {
            if (!(sign * x[0] > 0.0)) return 1;
            f[0] = std::log(sign * x[0]) - std::log(3.0);
            f[1] = x[1] - 2.0;
            return 0;
        };
        p.start = {r.start, 0.0};
        p.max = {r.max, DBL_MAX};
        p.nominal = {2.0, 1.0};
        p.start_set = {r.start_set, 1};
        zun_block_solver_options_t o = block_harness::default_options();
        o.use_nominals_as_fallback_in_init = r.fallback;
        block_harness h(p, o, 3);
        const int rc = h.solve();
        EXPECT_EQ(rc == 0, r.solved) << r.name << " rc " << rc;
        if (r.solved) {
            EXPECT_NEAR(h.model_x()[0], r.sign * 3.0, 1e-9) << r.name;
            EXPECT_NEAR(h.model_x()[1], 2.0, 1e-9) << r.name;
            EXPECT_EQ(count_lines(h.lines, evaluation_fallback), 1) << r.name;
            EXPECT_EQ(count_lines(h.lines, initial_evaluation_failed), 0) << r.name;
        } else {
            EXPECT_EQ(count_lines(h.lines, evaluation_fallback), 0) << r.name;
            EXPECT_EQ(count_lines(h.lines, initial_evaluation_failed), 1) << r.name;
        }
    }
}

/* x0^2 = 4 with -3 <= x0 <= 1 and x1 = 1, from (0.5, 0): Newton heads for the root 2
 * beyond the upper bound and stalls on it, and so does the rescaled run. With the
 * fallback the solve starts once more from the nominal -1.5 and reaches the root -2;
 * without it the prescribed attempts end in failure. */
TEST(KinsolStartValues, NominalsReplaceAStartFromWhichNewtonFails) {
    for (int fallback : {1, 0}) {
        block_problem p;
        p.n = 2;
        p.residual = [](const double* x, double* f) {
            f[0] = x[0] * x[0] - 4.0;
            f[1] = x[1] - 1.0;
            return 0;
        };
        p.start = {0.5, 0.0};
        p.min = {-3.0, -DBL_MAX};
        p.max = {1.0, DBL_MAX};
        p.nominal = {-1.5, 1.0};
        p.start_set = {0, 1};
        zun_block_solver_options_t o = block_harness::default_options();
        o.use_nominals_as_fallback_in_init = fallback;
        block_harness h(p, o, 3);
        const int rc = h.solve();
        EXPECT_TRUE(
            h.contains("W <NonConverge category=\"warning\">The equations with initial "
                       "scaling didn't converge to a solution in <value "
                       "name=\"block\">\"block 1\"</value></NonConverge>"))
            << fallback;
        EXPECT_EQ(count_lines(h.lines, solution_fallback), fallback) << fallback;
        EXPECT_NEAR(h.model_x()[1], 1.0, 1e-9) << fallback;
        if (fallback) {
            EXPECT_EQ(rc, 0);
            EXPECT_NEAR(h.model_x()[0], -2.0, 1e-9);
            EXPECT_EQ(count_lines(h.lines, "Could not converge after re-scaling equations"), 0);
        } else {
            EXPECT_TRUE(
                h.contains("E <Error category=\"error\">Could not converge after "
                           "re-scaling equations in <value name=\"block\">\"block "
                           "1\"</value></Error>"));
        }
    }
}

namespace {

/* x0^2 = 4, x1 = x0: the roots (2, 2) and (-2, -2). */
block_problem two_roots() {
    block_problem p;
    p.n = 2;
    p.residual = [](const double* x, double* f) {
        f[0] = x[0] * x[0] - 4.0;
        f[1] = x[1] - x[0];
        return 0;
    };
    p.start = {1.5, 1.5};
    return p;
}

zun_block_solver_options_t from_last_step(int on) {
    zun_block_solver_options_t o = block_harness::default_options();
    o.start_from_last_integrator_step = on;
    return o;
}

/* The harness's block function, failing the one mode named in failing_mode. */
zun_block_solver_residual_func_t harness_F = nullptr;
int failing_mode = 0;
int failing_F(void* data, zun_real_t* x, zun_real_t* residual, int mode) {
    if (mode == failing_mode) return 7;
    return harness_F(data, x, residual, mode);
}

}  // namespace

/* Solved at (2, 2) and saved at the completed step; the model then holds
 * (-1.5, -1.5), next to the other root. With the saved state in use the next solve
 * starts from the saved iterate and stays at (2, 2); without it it starts from the
 * model's values and reaches (-2, -2). */
TEST(KinsolStartValues, SavedIterateIsTheStartAfterACompletedStep) {
    for (int on : {1, 0}) {
        block_harness h(two_roots(), from_last_step(on), 6);
        ASSERT_EQ(h.solve(0.0), 0);
        ASSERT_NEAR(h.model_x()[0], 2.0, 1e-9);
        EXPECT_EQ(zun_block_solver_completed_integrator_step(h.solver()), 0);
        h.model_x() = {-1.5, -1.5};
        EXPECT_EQ(h.solve(1.0), 0) << on;
        const double root = on ? 2.0 : -2.0;
        EXPECT_NEAR(h.model_x()[0], root, 1e-9) << on;
        EXPECT_NEAR(h.model_x()[1], root, 1e-9) << on;
        EXPECT_EQ(count_lines(h.lines,
                              "I <KinsolSaveState>Saving the Kinsol state in <value "
                              "name=\"block\">\"block 1\"</value>"),
                  on);
        EXPECT_EQ(count_lines(h.lines,
                              "I <KinsolRestoreState>Restoring the Kinsol state in <value "
                              "name=\"block\">\"block 1\"</value>"),
                  on);
    }
}

/* Solves before the first completed integrator step (the initialization solve and
 * another one at the same time) have nothing to restore: the second solve starts
 * from the model's values, (-1.5, -1.5), and reaches (-2, -2), with the saved state
 * in use or not. */
TEST(KinsolStartValues, NothingIsRestoredBeforeTheFirstCompletedStep) {
    for (int on : {1, 0}) {
        block_harness h(two_roots(), from_last_step(on), 3);
        ASSERT_EQ(h.solve(0.0), 0);
        h.model_x() = {-1.5, -1.5};
        EXPECT_EQ(h.solve(0.0), 0) << on;
        EXPECT_NEAR(h.model_x()[0], -2.0, 1e-9) << on;
        EXPECT_NEAR(h.model_x()[1], -2.0, 1e-9) << on;
        EXPECT_EQ(h.lines, std::vector<std::string>{}) << on;
    }
}

/* A completed step whose iterate cannot be read reports it and keeps the state
 * saved before: the next solve restarts from the earlier iterate. A saved iterate
 * that cannot be written back fails the next solve with the block function's code
 * and leaves the model's values as they were. */
TEST(KinsolStartValues, FailuresOfSavingAndRestoringTheState) {
    /* Solved at (2, 2), saved, and then failing in one mode of the block function. */
    auto saved_then_failing = [](block_harness& h, int mode) {
        ASSERT_EQ(h.solve(0.0), 0);
        ASSERT_EQ(zun_block_solver_completed_integrator_step(h.solver()), 0);
        harness_F = h.solver()->F;
        h.solver()->F = failing_F;
        failing_mode = mode;
    };
    {
        block_harness h(two_roots(), from_last_step(1), 3);
        saved_then_failing(h, ZUN_BLOCK_READ_IVS);
        h.model_x() = {-2.0, -2.0};
        EXPECT_EQ(zun_block_solver_completed_integrator_step(h.solver()), 7);
        EXPECT_TRUE(
            h.contains("E <ReadLastIterationVariables category=\"error\">Failed to read "
                       "the iteration variables, <value name=\"errorCode\">7</value> in "
                       "<value name=\"block\">\"block 1\"</value></ReadLastIterationVariables>"));
        failing_mode = 0;
        h.model_x() = {-1.5, -1.5};
        EXPECT_EQ(h.solve(1.0), 0);
        EXPECT_NEAR(h.model_x()[0], 2.0, 1e-9);
    }
    block_harness h(two_roots(), from_last_step(1), 3);
    saved_then_failing(h, ZUN_BLOCK_STORE_IVS);
    h.model_x() = {-1.5, -1.5};
    EXPECT_EQ(h.solve(1.0), 7);
    EXPECT_TRUE(
        h.contains("E <ErrorSettingInitialGuess category=\"error\"><value "
                   "name=\"errorCode\">7</value> returned from <value name=\"block\">\"block "
                   "1\"</value> when setting the initial guess.</ErrorSettingInitialGuess>"));
    EXPECT_EQ(h.model_x(), (std::vector<double>{-1.5, -1.5}));
    failing_mode = 0;
}
