/* The solve driver: first-solve preparation (heuristic nominals, nominal and start
 * checks, clamping, zero nominals) and the local and enhanced event iterations,
 * through fake callbacks and the scripted fake kind. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "block_solver_fixture.h"

namespace {

using lines_t = std::vector<std::string>;

class Driver : public BlockSolverFixture {
  protected:
    void make(test_problem& p, zun_block_solver_callbacks_t cb) { ASSERT_EQ(create(p, cb), 0); }
    void make(test_problem& p) { make(p, p.callbacks()); }
};

/* --- First-solve preparation. --- */

TEST_F(Driver, HeuristicNominalsFromStartAndBounds) {
    struct row {
        double start, min, max, nominal;
    };
    const double lo = 0.9999999999999998, hi = 1.0000000000000002;
    const row rows[] = {
        {5, 0, 10, 5},                   /* start inside the bounds */
        {0, -100, 10, 45},               /* midpoint -45, without its sign */
        {0, -1, 1, 0.01},                /* midpoint 0 next to opposite bounds */
        {0, 0, undeclared, 1.0},         /* only a zero lower bound */
        {0, undeclared, 0, 1.0},         /* only a zero upper bound: -1 without its sign */
        {0, 4, undeclared, 4 * hi},      /* start outside: the lower bound one step inwards */
        {-20, -4, undeclared, 4 * lo},   /* negative lower bound, one step inwards */
        {20, undeclared, 8, 8 * lo},     /* only an upper bound */
        {0, undeclared, undeclared, 1.0} /* nothing declared */
    };
    for (const row& c : rows) {
        options.iteration_variable_scaling_mode = zun_iter_var_scaling_heuristics;
        test_problem p(1);
        p.start = {c.start};
        p.min = {c.min};
        p.max = {c.max};
        make(p);
        EXPECT_EQ(zun_block_solver_solve(bs, 0.0, 0, 1), 0);
        EXPECT_EQ(bs->nominal[0], c.nominal) << c.start << " [" << c.min << ", " << c.max << "]";
        zun_delete_block_solver(&bs);
    }
}

TEST_F(Driver, DeclaredNominalsFarOutsideTheirBoundsAreReported) {
    struct row {
        double nominal, min, max;
        const char* shown; /* the rendered nominal, empty: no warning */
    };
    const row rows[] = {{1000, 0, 10, "1000"}, {50, 0, 10, ""},         {5, -1, 1, "5"},
                        {-5, -1, 1, "-5"},     {-1000, -10, 0, "1000"}, {-50, -10, 0, ""},
                        {0.01, 1, 10, "0.01"}, {0.5, 1, 10, ""}};
    for (const row& c : rows) {
        capture.clear();
        test_problem p(1);
        p.nominal = {c.nominal};
        p.min = {c.min};
        p.max = {c.max};
        p.start = {c.min};
        make(p);
        EXPECT_EQ(zun_block_solver_solve(bs, 0.0, 0, 1), 0);
        lines_t expected;
        if (*c.shown)
            expected.push_back(
                "<NominalOutOfBounds category=\"warning\">Nominal value " +
                vr("nominal", std::stod(c.shown)) + " may be unsuitable given bounds " +
                vr("min", c.min) + " and " + vr("max", c.max) + " for the iteration variable " +
                vs("iv", "\"#r100#\"") + " in " + vs("block", "blk") + ".</NominalOutOfBounds>");
        EXPECT_EQ(capture.texts(), expected) << c.nominal;
        EXPECT_EQ(bs->nominal[0], std::fabs(c.nominal)); /* kept, without its sign */
        zun_delete_block_solver(&bs);
    }
}

TEST_F(Driver, StartOutsideItsBoundsIsClampedAndWrittenAtTheInitialPoint) {
    test_problem p(2);
    p.start = {12, -3};
    p.min = {0, -1};
    p.max = {10, 1};
    make(p);
    EXPECT_EQ(zun_block_solver_solve(bs, 0.0, 0, 1), 0);
    EXPECT_EQ(bs->initial[0], 10);
    EXPECT_EQ(bs->x[0], 10);
    EXPECT_EQ(bs->x[1], -1);
    ASSERT_EQ(p.stored.size(), 1u);
    EXPECT_EQ(p.stored[0], (std::vector<double>{10, -1}));
    auto warning = [&](double start, double min, double max, const char* iv, double clamped) {
        return "<StartOutOfBounds category=\"warning\">Start value " + vr("start", start) +
               " is not between " + vr("min", min) + " and " + vr("max", max) +
               " for the iteration variable " + vs("iv", iv) + " in " + vs("block", "blk") +
               ". Clamping to " + vr("clamped_start", clamped) + ".</StartOutOfBounds>";
    };
    EXPECT_EQ(capture.texts(), (lines_t{warning(12, 0, 10, "\"#r100#\"", 10),
                                        warning(-3, -1, 1, "\"#r101#\"", -1)}));
}

TEST_F(Driver, AwayFromTheInitialPointCurrentValuesSeedAndTheModelKeepsThem) {
    test_problem p(1);
    p.start = {1};
    p.ivs = {3};
    make(p);
    EXPECT_EQ(zun_block_solver_solve(bs, 0.0, 0, 0), 0);
    EXPECT_EQ(bs->x[0], 3);
    EXPECT_TRUE(p.stored.empty());
}

TEST_F(Driver, ZeroNominalFailsEveryFirstSolve) {
    test_problem p(1);
    p.nominal = {0};
    make(p);
    const std::string error =
        "<NominalEqualZero category=\"error\">The nominal value for "
        "iteration variable " +
        vs("iv", "\"#r100#\"") + " in " + vs("block", "blk") +
        " is zero and thus invalid.</NominalEqualZero>";
    for (int attempt = 0; attempt < 2; ++attempt) {
        capture.clear();
        EXPECT_EQ(zun_block_solver_solve(bs, 0.0, 0, 1), -1);
        EXPECT_EQ(bs->init, 1);
        EXPECT_EQ(bs->nb_calls, 0);
        EXPECT_EQ(capture.texts(), lines_t{error});
    }
    EXPECT_EQ(fake_kind().solves, 0);
}

/* The test problem's NaN means "not declared": this block function declares NaN. */
int nan_nominal_F(void* problem_data, zun_real_t* x, zun_real_t* res, int mode) {
    if (mode != ZUN_BLOCK_NOMINAL_VALUES) return test_problem::F(problem_data, x, res, mode);
    x[0] = std::nan("");
    return 0;
}

/* A NaN or infinite declared nominal is refused as a zero one is: one error, -1, no
 * solve (and no "NominalOutOfBounds" warning first). A tiny but positive one is a
 * nominal like any other. */
TEST_F(Driver, NonFiniteNominalFailsEveryFirstSolve) {
    struct row {
        double nominal;
        const char* shown;
    };
    for (const row c : {row{std::nan(""), "NAN"}, row{HUGE_VAL, "INF"}, row{-HUGE_VAL, "-INF"}}) {
        test_problem p(1);
        p.nominal = {c.nominal};
        p.min = {0.0};
        p.max = {10.0};
        zun_block_solver_callbacks_t cb = p.callbacks();
        if (std::isnan(c.nominal)) cb.F = nan_nominal_F;
        make(p, cb);
        char shown[64];
        std::snprintf(shown, sizeof shown, "%30s", c.shown);
        const std::string error =
            "<NominalNotFinite category=\"error\">The nominal value " +
            std::string("<value name=\"nominal\">") + shown + "</value> for iteration variable " +
            vs("iv", "\"#r100#\"") + " in " + vs("block", "blk") +
            " is not finite and thus invalid.</NominalNotFinite>";
        for (int attempt = 0; attempt < 2; ++attempt) {
            capture.clear();
            EXPECT_EQ(zun_block_solver_solve(bs, 0.0, 0, 1), -1);
            EXPECT_EQ(bs->init, 1);
            EXPECT_EQ(capture.texts(), lines_t{error}) << c.shown;
        }
        EXPECT_EQ(fake_kind().solves, 0);
        zun_delete_block_solver(&bs);
    }
    test_problem p(1);
    p.nominal = {5e-321};
    make(p);
    EXPECT_EQ(zun_block_solver_solve(bs, 0.0, 0, 1), 0);
    EXPECT_EQ(bs->nominal[0], 5e-321);
}

TEST_F(Driver, PlainSolveReturnsTheKindsResultAndCounts) {
    test_problem p(1);
    make(p);
    fake_kind().solve = [](zun_block_solver_t*) { return 7; };
    EXPECT_EQ(zun_block_solver_solve(bs, 2.5, 0, 0), 7);
    EXPECT_EQ(bs->cur_time, 2.5);
    EXPECT_EQ(bs->at_event, 0);
    EXPECT_EQ(bs->init, 0);
    EXPECT_EQ(bs->nb_calls, 1);
}

/* The first solve fetches the residual nominals before the kind runs: declared
 * heuristic residual nominals bound what counts as an absurd residual (1e30 times
 * the nominal), and declared residual nominals give the manual scale factors. */
TEST_F(Driver, FirstSolveFetchesTheResidualNominalsBeforeTheKindRuns) {
    options.residual_equation_scaling_mode = zun_residual_scaling_manual;
    test_problem p(3);
    p.heuristic_nominal = {1e4, undeclared, undeclared};
    p.residual_nominal = {undeclared, undeclared, 1e-3};
    make(p);
    std::vector<int> illegal;
    std::vector<double> scale;
    fake_kind().solve = [&](zun_block_solver_t* s) {
        double x[3] = {0.0, 0.0, 0.0};
        /* 1e33 in each residual alone: legal for nominal 1e4, absurd for 1. */
        for (int k = 0; k < 2; ++k) {
            double res[3] = {0.0, 0.0, 0.0};
            res[k] = 1e33;
            illegal.push_back(zun_check_and_log_illegal_residual_output(
                s, res, x, s->residual_heuristic_nominal, 3));
        }
        zun_update_f_scale(s);
        const double* f = zun_solver_get_f_scales(s);
        scale.assign(f, f + 3);
        return 0;
    };
    ASSERT_EQ(zun_block_solver_solve(bs, 0.0, 0, 1), 0);
    EXPECT_EQ(illegal, (std::vector<int>{0, 1}));
    /* Declared 1e-3: factor 1000; undeclared in manual mode: 1. */
    EXPECT_EQ(scale, (std::vector<double>{1.0, 1.0, 1000.0}));
}

/* The illegal-iterate check measures an iterate against the variable's declared
 * nominal, not against the one the start would suggest: with nominal 1e10 an iterate
 * of 1e35 is legal, with nominal 1e-10 one of 1e25 is absurd (limit 1e20). */
TEST_F(Driver, IllegalIterateCheckUsesTheDeclaredNominal) {
    struct row {
        double nominal, iterate;
        int result;
    };
    for (const row c : {row{1e10, 1e35, 0}, row{1e-10, 1e25, -1}, row{1e-10, 1e19, 0}}) {
        options.iteration_variable_scaling_mode = zun_iter_var_scaling_nominal;
        test_problem p(1);
        p.start = {1.0};
        p.nominal = {c.nominal};
        make(p);
        int result = 2;
        fake_kind().solve = [&](zun_block_solver_t* s) {
            double x = c.iterate;
            result = zun_check_and_log_illegal_iv_input(s, &x, 1);
            return 0;
        };
        ASSERT_EQ(zun_block_solver_solve(bs, 0.0, 0, 1), 0);
        EXPECT_EQ(result, c.result) << c.nominal << " " << c.iterate;
        zun_delete_block_solver(&bs);
    }
}

/* With profiling on, the driver adds each solve's processor time in seconds: a kind
 * that burns 0.2 s of CPU (measured here with the process CPU clock) adds about 0.2,
 * not a thousand times that. Without profiling it adds nothing. */
TEST_F(Driver, ProfilingAddsTheProcessorSecondsOfEachSolve) {
    const auto cpu_seconds = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    };
    test_problem p(1);
    make(p);
    double burnt = 0.0;
    volatile double sink = 0.0;
    fake_kind().solve = [&](zun_block_solver_t*) {
        const double start = cpu_seconds();
        while (cpu_seconds() - start < 0.2) {
            for (int i = 0; i < 1000; ++i) sink = sink + std::sqrt(static_cast<double>(i));
        }
        burnt += cpu_seconds() - start;
        return 0;
    };
    ASSERT_EQ(zun_block_solver_solve(bs, 0.0, 0, 1), 0);
    EXPECT_EQ(bs->time_spent, 0.0);
    options.block_profiling = 1;
    burnt = 0.0;
    ASSERT_EQ(zun_block_solver_solve(bs, 1.0, 0, 0), 0);
    ASSERT_EQ(zun_block_solver_solve(bs, 2.0, 0, 0), 0);
    EXPECT_GT(bs->time_spent, 0.5 * burnt);
    EXPECT_LT(bs->time_spent, 2.0 * burnt);
}

/* --- Local and enhanced event iteration. --- */

/* A block with one switch, on where the iteration variable is at least 0.5. The
 * update step sets the switch from the model's iterate and reports whether it
 * changed, unless its script says otherwise for that call; the change check tells
 * whether evaluating at x would turn the switch; the scripted kind's solve returns
 * the next value of its list. */
struct switch_block {
    test_problem* p = nullptr;
    int sw = 0;
    struct scripted {
        bool active;
        zun_block_solver_status_t status;
        int changed;
    };
    std::vector<scripted> updates; /* per update call; missing or inactive: the real rule */
    int update_calls = 0;
    int checks = 0;
};
switch_block* the_block = nullptr;

zun_block_solver_status_t switch_update(void*, int* changed) {
    switch_block& b = *the_block;
    const size_t call = static_cast<size_t>(b.update_calls++);
    if (call < b.updates.size() && b.updates[call].active) {
        *changed = b.updates[call].changed;
        return b.updates[call].status;
    }
    const int now = b.p->ivs[0] >= 0.5 ? 1 : 0;
    *changed = now != b.sw;
    b.sw = now;
    return zun_block_solver_status_success;
}

int switch_check(void*, double* x) {
    ++the_block->checks;
    return (x[0] >= 0.5 ? 1 : 0) == the_block->sw ? 1 : -3;
}

class EventIteration : public Driver {
  protected:
    void SetUp() override {
        Driver::SetUp();
        block.p = &p;
        the_block = &block;
        p.ivs = {0.2};
        fake_kind().solve = [this](zun_block_solver_t* s) {
            const size_t k = solve_calls++;
            if (k < solutions.size()) s->x[0] = solutions[k];
            if (k < results.size() && results[k] != 0) return results[k];
            s->F(s->problem_data, s->x, nullptr, ZUN_BLOCK_STORE_IVS);
            return 0;
        };
    }
    void TearDown() override {
        Driver::TearDown();
        the_block = nullptr;
    }
    void make_block(bool with_check) {
        zun_block_solver_callbacks_t cb = p.callbacks();
        cb.update_discrete_variables = switch_update;
        if (with_check) cb.check_discrete_variables_change = switch_check;
        make(p, cb);
    }
    static switch_block::scripted say(zun_block_solver_status_t status, int changed) {
        return {true, status, changed};
    }
    static constexpr switch_block::scripted real = {false, zun_block_solver_status_success, 0};

    test_problem p{1};
    switch_block block;
    std::vector<double> solutions;
    std::vector<int> results;
    size_t solve_calls = 0;
};

std::string iter_text(const char* what, int iter) {
    return std::string(what) + vs("block", "blk") + ", " + vidx("iter", iter) + " at " +
           vr("t", 1.5);
}
std::string failure_line(bool first_solve, int iter) {
    const std::string text =
        iter_text("Failed to find a consistent solution in event iteration in ", iter);
    /* Inside the hidden event-iteration node. */
    return indent(1) + (first_solve ? "<Error category=\"error\">" + text + "</Error>"
                                    : "<Warning category=\"warning\">" + text + "</Warning>");
}

TEST_F(EventIteration, PlainFixedPointIterationTakesEachSwitchChange) {
    make_block(false);
    solutions = {0.8, 0.9}; /* switch off: 0.8, which turns it on; then 0.9 */
    EXPECT_EQ(zun_block_solver_solve(bs, 1.5, 1, 0), 0);
    EXPECT_EQ(solve_calls, 2u);
    EXPECT_EQ(block.sw, 1);
    EXPECT_EQ(p.ivs[0], 0.9);
    EXPECT_EQ(bs->at_event, 1);
    EXPECT_EQ(bs->init, 0);
    EXPECT_TRUE(capture.texts().empty()); /* only information, hidden at level 3 */
}

/* Only the first solve of the block's first event iteration is a first solve for the
 * kind: every later pass of the same iteration sees init cleared. */
TEST_F(EventIteration, OnlyTheFirstPassIsAFirstSolveForTheKind) {
    make_block(false);
    solutions = {0.8, 0.9, 0.95};
    std::vector<int> inits;
    auto solve = fake_kind().solve;
    fake_kind().solve = [&inits, solve](zun_block_solver_t* s) {
        inits.push_back(s->init);
        return solve(s);
    };
    EXPECT_EQ(zun_block_solver_solve(bs, 1.5, 1, 1), 0);
    EXPECT_EQ(inits, (std::vector<int>{1, 0}));
    EXPECT_EQ(zun_block_solver_solve(bs, 1.5, 1, 0), 0);
    EXPECT_EQ(inits, (std::vector<int>{1, 0, 0}));
}

TEST_F(EventIteration, KindFailureIsAnErrorAtTheFirstSolveAndAWarningLater) {
    make_block(false);
    results = {1, 1};
    EXPECT_EQ(zun_block_solver_solve(bs, 1.5, 1, 0), 1);
    EXPECT_EQ(capture.texts(), lines_t{failure_line(true, 0)});
    capture.clear();
    EXPECT_EQ(zun_block_solver_solve(bs, 1.5, 1, 0), 1);
    EXPECT_EQ(capture.texts(), lines_t{failure_line(false, 0)});
    EXPECT_EQ(capture.categories(), std::vector<int>{logWarning});
}

TEST_F(EventIteration, LoopWithoutChangeCheckFails) {
    make_block(false);
    solutions = {0.8, 0.9};
    block.updates = {real, real, say(zun_block_solver_status_inf_event_loop, 1)};
    EXPECT_EQ(zun_block_solver_solve(bs, 1.5, 1, 0), 1);
    EXPECT_EQ(capture.texts(), lines_t{failure_line(true, 1)});
}

TEST_F(EventIteration, FailedUpdateIsNoReasonForTheEnhancedIteration) {
    make_block(true);
    solutions = {0.8};
    block.updates = {real, say(zun_block_solver_status_err_f_eval, 1)};
    EXPECT_EQ(zun_block_solver_solve(bs, 1.5, 1, 0), 1);
    EXPECT_EQ(block.checks, 0);
    EXPECT_EQ(capture.texts(), lines_t{failure_line(true, 0)});
}

TEST_F(EventIteration, EnhancedIterationAcceptsAConsistentFirstTry) {
    make_block(true);
    solutions = {0.8, 0.9};
    block.updates = {real, say(zun_block_solver_status_inf_event_loop, 1)};
    capture.cb.log_options.log_level = 4;
    EXPECT_EQ(zun_block_solver_solve(bs, 1.5, 1, 0), 0);
    EXPECT_EQ(block.checks, 1);
    EXPECT_EQ(p.ivs[0], 0.9);
    const lines_t texts = capture.texts();
    const std::string first =
        indent(2) + "<FirstEnhancedSolutionConsistent>" +
        iter_text("Found consistent solution on first try in enhanced fixed point iteration in ",
                  0) +
        "</FirstEnhancedSolutionConsistent>";
    EXPECT_NE(std::find(texts.begin(), texts.end(), first), texts.end())
        << ::testing::PrintToString(texts);
}

/* From 0.2 the plain iteration is told it loops; the enhanced iteration solves
 * once more (1.0 with the switch still off, inconsistent), bisects the segment
 * from 0.2 to 1.0 for the first change (the threshold 0.5), takes it there and
 * solves again: 1.0 with the switch on is consistent. */
TEST_F(EventIteration, EnhancedIterationStopsJustPastTheFirstChange) {
    make_block(true);
    solutions = {0.2, 1.0, 1.0};
    block.updates = {real, say(zun_block_solver_status_inf_event_loop, 1),
                     say(zun_block_solver_status_success, 1)};
    EXPECT_EQ(zun_block_solver_solve(bs, 1.5, 1, 0), 0);
    EXPECT_EQ(block.sw, 1);
    EXPECT_EQ(p.ivs[0], 1.0);
    /* The model was set to the point just past the change before the last solve. */
    bool found = false;
    for (const auto& stored : p.stored) {
        if (stored[0] >= 0.5 && stored[0] < 0.5 + 1e-9) found = true;
    }
    EXPECT_TRUE(found);
    /* One check of the first try, a bisection down to 1e-10 (34 halvings), the
     * final check. */
    EXPECT_EQ(block.checks, 1 + 34 + 1);
    EXPECT_TRUE(capture.texts().empty());
}

TEST_F(EventIteration, EnhancedStepThatChangesNothingFails) {
    make_block(true);
    solutions = {0.2, 1.0, 1.0};
    block.updates = {real, say(zun_block_solver_status_inf_event_loop, 1),
                     say(zun_block_solver_status_success, 1),
                     say(zun_block_solver_status_success, 0)};
    EXPECT_EQ(zun_block_solver_solve(bs, 1.5, 1, 0), 1);
    EXPECT_EQ(
        capture.texts(),
        (lines_t{indent(3) + "<Error category=\"error\">" +
                     iter_text("Error updating discrete variables with the new x ", 0) + "</Error>",
                 failure_line(true, 0)}));
}

TEST_F(EventIteration, EnhancedStepWithLoopingUpdateReportsItsReason) {
    make_block(true);
    solutions = {0.2, 1.0, 1.0};
    block.updates = {real, say(zun_block_solver_status_inf_event_loop, 1),
                     say(zun_block_solver_status_success, 1),
                     say(zun_block_solver_status_event_non_converge, 1)};
    EXPECT_EQ(zun_block_solver_solve(bs, 1.5, 1, 0), 1);
    EXPECT_EQ(capture.texts(),
              (lines_t{indent(3) + "<Error category=\"error\">" +
                           iter_text("Failed to converge during switches iteration due to too "
                                     "many iterations in ",
                                     0) +
                           "</Error>",
                       failure_line(true, 0)}));
}

TEST_F(EventIteration, FailedFirstEnhancedSolveFailsWithCountZero) {
    make_block(true);
    solutions = {0.2, 1.0};
    results = {0, 1};
    block.updates = {real, real, say(zun_block_solver_status_event_non_converge, 1)};
    solutions = {0.8, 0.2, 1.0};
    results = {0, 0, 1};
    EXPECT_EQ(zun_block_solver_solve(bs, 1.5, 1, 0), 1);
    EXPECT_EQ(capture.texts(), lines_t{failure_line(true, 0)});
}

}  // namespace
