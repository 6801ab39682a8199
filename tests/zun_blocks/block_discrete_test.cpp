/* The discrete side of a block's local event iteration, through the block record
 * of a runtime instance: update steps (the first always reports a change,
 * consistency, loops, the iteration limit, the discrete-real threshold), the pre
 * update and the side-effect-free change check. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "block_instance.h"
#include "block_log_capture.h"
#include "zun_global.h"
#include "zun_util.h"

namespace {

using lines_t = std::vector<std::string>;

/* An instance whose block has been solved once away from events, so that its
 * description is fetched. */
struct solved_block : block_instance {
    // Solves once with atEvent unset, so the update callback is not run here and call counters in
    // the tests start with the first step. The log is cleared last, leaving only what the test
    // itself causes.
    explicit solved_block(test_block_config config = test_block_config{}, int log_level = 3)
        : block_instance(log_level, std::move(config)) {
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(inst->built, 0);
        EXPECT_EQ(zun_solve_block_residual(block()), 0);
        inst->lines.clear();
    }
    zun_block_solver_status_t step(int* changed) {
        return zun_block_update_discrete_variables(block(), changed);
    }
    void set_string(const char* text) {
        // Slot 0 holds the current string and slot 1 its pre value. The slot owns heap memory, so
        // the old text is freed and the new one duplicated, never pointed at a literal.
        zun_string_t& s = zun()->z_t.strings.values[0];
        free(s);
        s = strdup(text);
    }
};

TEST(BlockUpdate, FirstStepAlwaysReportsAChangeThenConsistency) {
    test_block_config c;
    c.update = [](zun_t*) {}; /* nothing discrete ever changes */
    solved_block b(c);
    int changed = -1;
    // The first step reports a change even though the callback does nothing; only the second, with
    // a previous row to compare with, can report consistency.
    EXPECT_EQ(b.step(&changed), zun_block_solver_status_success);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(b.block()->event_iter, 1);
    EXPECT_EQ(b.step(&changed), zun_block_solver_status_success);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(b.block()->event_iter, 2);
}

// The switch runs 0, 1, 0, so the third step repeats row 0. The block is not solved between steps,
// which keeps the iterates equal, and a repeated switch row with equal iterates can only go on
// repeating.
TEST(BlockUpdate, AlternatingSwitchesWithEqualIteratesAreAnInfiniteLoop) {
    test_block_config c;
    c.n_nr = c.n_dr = c.n_str = 0; /* switches only */
    static int calls;
    // Reset on each run, because a static keeps its count when the test is repeated in one
    // process.
    calls = 0;
    c.update = [](zun_t* zun) { (*zun->z)[zun->offs_sw] = (calls++ % 2) ? 1.0 : 0.0; };
    // Level 4, so that the informational line about the loop is logged.
    solved_block b(c, 4);
    int changed = -1;
    EXPECT_EQ(b.step(&changed), zun_block_solver_status_success); /* 0 */
    EXPECT_EQ(b.step(&changed), zun_block_solver_status_success); /* 1 */
    EXPECT_EQ(changed, 1);
    b.inst->lines.clear();
    EXPECT_EQ(b.step(&changed), zun_block_solver_status_inf_event_loop); /* 0 again: row 0 */
    // Ending the iteration sets the counter back to 0, so the next one starts afresh; the message
    // still names the step that found the loop, 2.
    EXPECT_EQ(b.block()->event_iter, 0);
    const lines_t texts = b.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "<Info>Detected infinite loop in fixed point iteration in " +
                                vs("block", "loop") + ", " + vidx("iter", 2) + " at " + vr("t", 0) +
                                "</Info>");
}

// The integer runs 2, 1, 2, 1. Unlike the switch case, one repeated row is not enough here: the
// third step still succeeds and the fourth completes the second matching pair.
TEST(BlockUpdate, TwoCycleOfNonRealsIsAnInfiniteLoop) {
    test_block_config c;
    static int calls;
    calls = 0;
    c.update = [](zun_t* zun) { (*zun->z)[zun->offs_integer_d] = (calls++ % 2) ? 1.0 : 2.0; };
    solved_block b(c);
    int changed = -1;
    zun_block_solver_status_t status = zun_block_solver_status_success;
    int steps = 0;
    // The limit of 10 turns an undetected cycle into a failed check instead of a hang.
    while (status == zun_block_solver_status_success && steps < 10) {
        status = b.step(&changed);
        ++steps;
    }
    EXPECT_EQ(status, zun_block_solver_status_inf_event_loop);
    EXPECT_EQ(steps, 4); /* rows 1 and 3 agree, and rows 0 and 2 */
}

/* A string that takes a new text at every step is no two-cycle, though everything
 * else repeats: the strings take part in the comparison of the rows. */
TEST(BlockUpdate, StringsThatKeepChangingAreNoTwoCycle) {
    test_block_config c;
    static int calls;
    calls = 0;
    c.update = [](zun_t* zun) {
        zun_string_t& s = zun->z_t.strings.values[0];
        free(s);
        s = strdup(std::to_string(calls++).c_str());
    };
    solved_block b(c);
    for (int step = 0; step < 8; ++step) {
        int changed = -1;
        EXPECT_EQ(b.step(&changed), zun_block_solver_status_success) << step;
        EXPECT_EQ(changed, 1) << step;
    }
}

TEST(BlockUpdate, ThirtyFirstStepGivesUpWithAWarning) {
    test_block_config c;
    // A new value at each step, so no row ever repeats and only the iteration limit can end the
    // loop.
    c.update = [](zun_t* zun) { (*zun->z)[zun->offs_integer_d] += 1.0; };
    solved_block b(c);
    int changed = -1;
    // Steps 0 to 29 are the 30 that are allowed; the next call finds the counter at 30 and gives
    // up.
    for (int iter = 0; iter <= 29; ++iter) {
        ASSERT_EQ(b.step(&changed), zun_block_solver_status_success) << iter;
        EXPECT_EQ(changed, 1);
    }
    // Checked before the last step, to show that the warning comes from that step alone.
    EXPECT_TRUE(b.texts().empty());
    EXPECT_EQ(b.step(&changed), zun_block_solver_status_event_non_converge);
    EXPECT_EQ(b.block()->event_iter, 0);
    EXPECT_EQ(b.texts(),
              lines_t{"<TooManyEventIterations category=\"warning\">Failed to converge during "
                      "switches iteration due to too many iterations in " +
                      vs("block", "loop") + ", " + vidx("iter", 30) + " at " + vr("t", 0) +
                      "</TooManyEventIterations>"});
}

/* A step that changes nothing itself but has just copied a changed value into its pre
 * variable is not consistent yet: equations that read the pre value must run once
 * more. An Integer changed by the second step: changes reported by steps 1 to 3
 * (the third through its pre update), consistency at the fourth. */
TEST(BlockUpdate, ChangedPreValueIsNotYetConsistent) {
    test_block_config c;
    static int calls;
    calls = 0;
    c.update = [](zun_t* zun) {
        if (calls++ == 1) (*zun->z)[zun->offs_integer_d] += 1.0;
    };
    solved_block b(c);
    std::vector<int> changes;
    for (int step = 0; step < 4; ++step) {
        int changed = -1;
        ASSERT_EQ(b.step(&changed), zun_block_solver_status_success) << step;
        changes.push_back(changed);
    }
    EXPECT_EQ(changes, (std::vector<int>{1, 1, 1, 0}));
}

/* Non-reals that alternate are a loop only when the iterates repeat too: with the
 * iteration variables moving at every step, the alternation goes on without a loop
 * being reported. */
TEST(BlockUpdate, TwoCycleOfNonRealsWithMovingIteratesIsNoLoop) {
    test_block_config c;
    static int calls;
    calls = 0;
    c.update = [](zun_t* zun) {
        (*zun->z)[zun->offs_integer_d] = (calls++ % 2) ? 1.0 : 2.0;
        (*zun->z)[zun->offs_real_w] += 1.0;
    };
    solved_block b(c);
    for (int step = 0; step < 8; ++step) {
        int changed = -1;
        EXPECT_EQ(b.step(&changed), zun_block_solver_status_success) << step;
        EXPECT_EQ(changed, 1) << step;
    }
}

/* The threshold is relative to the nominal the block declares for the discrete Real
 * (1 when it declares none): from 1, 1e-15 is no change and 1e-13 one; from 1e-6, a
 * change of 1e-9 is none for nominal 1e6 (1e-15 relative) but one for nominal 1, and
 * a change of 1e-19 is one for nominal 1e-6 (1e-13 relative) but none for 1. */
TEST(BlockUpdate, DiscreteRealsCompareRelativeToTheirNominal) {
    struct row {
        double nominal, value, delta;
        int changed;
    };
    const row rows[] = {{0.0, 1.0, 1e-15, 0},   {0.0, 1.0, 1e-13, 1},    {1e6, 1e-6, 1e-9, 0},
                        {0.0, 1e-6, 1e-9, 1},   {1e-6, 1e-6, 1e-19, 1},  {0.0, 1e-6, 1e-19, 0}};
    for (const row& c : rows) {
        test_block_config config;
        config.dr_nominal = c.nominal;
        static double delta;
        static int calls;
        delta = c.delta;
        calls = 0;
        config.update = [](zun_t* zun) {
            if (calls++ == 1) (*zun->z)[zun->offs_real_d] += delta;
        };
        solved_block b(config);
        b.z(b.at.d0) = c.value;
        int changed = -1;
        EXPECT_EQ(b.step(&changed), zun_block_solver_status_success);
        EXPECT_EQ(b.step(&changed), zun_block_solver_status_success);
        EXPECT_EQ(changed, c.changed) << c.nominal << " " << c.value << " " << c.delta;
    }
}

TEST(BlockUpdate, FailedEvaluationReportsTheStep) {
    test_block_config c;
    // The failed assertion unwinds out of the callback; the step catches it, returns a status and
    // leaves the try depth at 0.
    c.update = [](zun_t*) { zun_assert_failed("update", 0); };
    solved_block b(c);
    int changed = -1;
    EXPECT_EQ(b.step(&changed), zun_block_solver_status_err_f_eval);
    EXPECT_EQ(b.texts().back(), "<Warning category=\"warning\">Error updating discrete variables " +
                                    vs("block", "loop") + ", " + vidx("iter", 0) + " at " +
                                    vr("t", 0) + "</Warning>");
    EXPECT_EQ(b.zun()->current_try_depth, 0);
}

TEST(BlockUpdate, FailedUpdateDuringTheFirstSolveIsAnError) {
    test_block_config c;
    c.update = [](zun_t*) { zun_assert_failed("update", 0); };
    // A plain block_instance, since solved_block would already have used up the first solve that
    // has to fail here.
    block_instance b(3, c);
    ASSERT_EQ(b.inst->built, 0);
    // Being at an event is what makes the solve run the discrete updates, and with them the
    // failing callback.
    b.zun()->atEvent = 1.0;
    EXPECT_NE(zun_solve_block_residual(b.block()), 0);
    const std::string at = vs("block", "loop") + ", " + vidx("iter", 0) + " at " + vr("t", 0);
    const lines_t texts = b.texts();
    ASSERT_GE(texts.size(), 2u);
    // The step reports first and deeper, by three levels; the solve that gave up on it follows at
    // two. In a first solve the step's failure is an error, where a later step logs a warning.
    EXPECT_EQ(texts[texts.size() - 2],
              indent(3) + "<Error category=\"error\">Error updating discrete variables " + at +
                  "</Error>");
    EXPECT_EQ(texts.back(),
              indent(2) +
                  "<Error category=\"error\">Failed to find a consistent solution in event "
                  "iteration in " +
                  at + "</Error>");
    EXPECT_EQ(b.zun()->current_try_depth, 0);
    // The failing solve must undo its own nesting, or the next solve would be taken for a nested
    // one.
    EXPECT_EQ(b.zun()->block_level, 0);
}

// Current values are changed while the pre values still hold 0 and the empty string, so each kind
// differs once. The first call copies and returns 1; the second finds them equal and returns 0.
TEST(BlockUpdate, PreUpdateCopiesAndReportsEveryChangedValue) {
    solved_block b(test_block_config{}, 4);
    b.z(b.at.i0) = 3;
    b.z(b.at.b0) = 1;
    b.z(b.at.d0) = 0.5;
    b.set_string("on");
    EXPECT_EQ(zun_block_update_pre(b.block()), 1);
    zun_t* zun = b.zun();
    EXPECT_EQ(b.z(zun->offs_pre_integer_d), 3);
    EXPECT_EQ(b.z(zun->offs_pre_boolean_d), 1);
    EXPECT_EQ(b.z(zun->offs_pre_real_d), 0.5);
    EXPECT_STREQ(zun->z_t.strings.values[1], "on");
    // Log lines name integers and booleans by value reference, which has to be derived from the
    // index; for reals the index itself is printed.
    const std::string i0 = std::to_string(zun_get_value_ref_from_index(b.at.i0, ZUN_INTEGER));
    const std::string b0 = std::to_string(zun_get_value_ref_from_index(b.at.b0, ZUN_BOOLEAN));
    const std::string d0 = std::to_string(b.at.d0);
    // The order is part of the check: discrete reals come first here, then integers, booleans and
    // strings.
    EXPECT_EQ(b.texts(), (lines_t{"<BlockUpdateOfPreVariables>Block updating of pre variables",
                                  "  <Info> " + vs("dr", ("\"#r" + d0 + "#\"").c_str()) + " " +
                                      vr("from", 0) + " " + vr("to", 0.5) + " </Info>",
                                  "  <Info> " + vs("integer", ("\"#i" + i0 + "#\"").c_str()) + " " +
                                      vi("from", 0) + " " + vi("to", 3) + " </Info>",
                                  "  <Info> " + vs("boolean", ("\"#b" + b0 + "#\"").c_str()) + " " +
                                      vi("from", 0) + " " + vi("to", 1) + " </Info>",
                                  "  <Info> " + vs("string", "\"#s805306368#\"") + " " +
                                      vs("from", "\"\"") + " " + vs("to", "on") + " </Info>",
                                  "</BlockUpdateOfPreVariables>"}));
    b.inst->lines.clear();
    EXPECT_EQ(zun_block_update_pre(b.block()), 0);
}

/* A NaN discrete Real never equals its pre value: every pre update copies it and
 * reports a change, so the iteration cannot declare consistency on it. */
TEST(BlockUpdate, NaNDiscreteRealIsAlwaysAPreChange) {
    solved_block b;
    b.z(b.at.d0) = std::nan("");
    EXPECT_EQ(zun_block_update_pre(b.block()), 1);
    EXPECT_TRUE(std::isnan(b.z(b.zun()->offs_pre_real_d)));
    EXPECT_EQ(zun_block_update_pre(b.block()), 1);
}

// The callback changes one variable of each kind in a single step, so the log must hold one line
// per kind, with the discrete real last, unlike in the pre update.
TEST(BlockUpdate, AtLevelFiveEveryDiscreteChangeOfAStepIsLogged) {
    test_block_config c;
    c.update = [](zun_t* zun) {
        zun_real_t* z = *zun->z;
        z[zun->offs_sw] = 1.0;
        z[zun->offs_integer_d] = 4.0;
        z[zun->offs_boolean_d] = 1.0;
        z[zun->offs_real_d] = 2.5;
        // The runtime owns this string, so the callback has to free it before putting a new heap
        // copy in its place.
        free(zun->z_t.strings.values[0]);
        zun->z_t.strings.values[0] = strdup("high");
    };
    solved_block b(c, 5);
    b.inst->lines.clear();
    int changed = -1;
    EXPECT_EQ(b.step(&changed), zun_block_solver_status_success);
    const std::string i0 = std::to_string(zun_get_value_ref_from_index(b.at.i0, ZUN_INTEGER));
    const std::string b0 = std::to_string(zun_get_value_ref_from_index(b.at.b0, ZUN_BOOLEAN));
    const std::string d0 = std::to_string(b.at.d0);
    const lines_t texts = b.texts();
    const lines_t expected = {
        "<BlockUpdateOfDiscreteVariables>Block updating of discrete variables",
        "  <Info> " + vidx("switch", 0) + " " + vi("value", 1) + " </Info>",
        "  <Info> " + vs("integer", ("\"#i" + i0 + "#\"").c_str()) + " " + vi("from", 0) + " " +
            vi("to", 4) + " </Info>",
        "  <Info> " + vs("boolean", ("\"#b" + b0 + "#\"").c_str()) + " " + vi("from", 0) + " " +
            vi("to", 1) + " </Info>",
        "  <Info> " + vs("string", "\"#s805306368#\"") + " " + vs("from", "\"\"") + " " +
            vs("to", "high") + " </Info>",
        "  <Info> " + vs("discrete_real", ("\"#r" + d0 + "#\"").c_str()) + " " + vr("from", 0) +
            " " + vr("to", 2.5) + "  </Info>",
        "</BlockUpdateOfDiscreteVariables>"};
    ASSERT_GE(texts.size(), expected.size());
    // Only the tail is compared, since other lines may be logged at this level before the update
    // report. The size check above keeps the iterator from running past the beginning.
    EXPECT_EQ(lines_t(texts.end() - static_cast<long>(expected.size()), texts.end()), expected);
}

/* What an evaluation at x = (1, 1) changes, and the code the check must give. */
struct change_case {
    // Which kinds the evaluation alters: switch, non-real, string and discrete real.
    bool sw, nr, str, dr;
    int code;
};

class ChangeCheck : public ::testing::TestWithParam<change_case> {};

TEST_P(ChangeCheck, ReportsWhatWouldChangeAndLeavesNoTrace) {
    // Static, because the update callback takes no captures and has to read the case from
    // somewhere that outlives the call.
    static change_case c;
    c = GetParam();
    test_block_config config;
    config.update = [](zun_t* zun) {
        zun_real_t* z = *zun->z;
        // Holds at the trial point, so the requested changes appear only in the evaluation the
        // check makes there.
        const bool far = z[zun->offs_real_w] > 0.9;
        if (far && c.sw) z[zun->offs_sw] = 1.0;
        if (far && c.nr) z[zun->offs_boolean_d] = 1.0;
        if (far && c.dr) z[zun->offs_real_d] = 7.0;
        if (far && c.str) {
            free(zun->z_t.strings.values[0]);
            zun->z_t.strings.values[0] = strdup("changed");
        }
        z[zun->offs_real_w + 1] = 42.0; /* an inner variable written by the evaluation */
    };
    solved_block b(config);
    b.set_string("before");
    zun_t* zun = b.zun();
    // A copy of the whole variable vector, not just the discrete part, so that the inner variable
    // set to 42 must be restored as well.
    const std::vector<double> z_before(*zun->z, *zun->z + zun->n_z);
    double x[2] = {1.0, 1.0};
    EXPECT_EQ(zun_block_check_discrete_variables_change(b.block(), x), c.code);
    const std::vector<double> z_after(*zun->z, *zun->z + zun->n_z);
    // Compares bytes, which is stricter than ==: a zero that came back with the other sign would
    // be noticed.
    EXPECT_EQ(std::memcmp(z_before.data(), z_after.data(), z_before.size() * sizeof(double)), 0);
    // Strings live outside the vector and need their own check; the replaced text must be back.
    EXPECT_STREQ(zun->z_t.strings.values[0], "before");
    EXPECT_EQ(zun->current_try_depth, 0);
}

// Each combination has its own code, with booleans and strings counted as one group: either gives
// -2. The discrete real shifts the code further, as from -3 for a switch alone to -5 for both, and
// 1 means that nothing would change.
INSTANTIATE_TEST_SUITE_P(Codes, ChangeCheck,
                         ::testing::Values(change_case{false, false, false, false, 1},
                                           change_case{true, false, false, false, -3},
                                           change_case{false, true, false, false, -2},
                                           change_case{false, false, true, false, -2},
                                           change_case{false, false, false, true, -4},
                                           change_case{true, true, false, false, -1},
                                           change_case{true, false, false, true, -5},
                                           change_case{false, true, false, true, -7},
                                           change_case{true, true, true, true, -6}));

TEST(BlockSolveEntry, OnlyTheOutermostBlockAtAnEventIteratesLocally) {
    test_block_config c;
    static int updates;
    updates = 0;
    c.update = [](zun_t*) { ++updates; };
    block_instance b(3, c);
    ASSERT_EQ(b.inst->built, 0);
    b.zun()->atEvent = 1.0;
    // At level 1 the block counts as nested, so it solves without updating and leaves the
    // iteration to the outer block; the level must return to 1, not to 0.
    b.zun()->block_level = 1; /* nested in another block's solve */
    EXPECT_EQ(zun_solve_block_residual(b.block()), 0);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(b.zun()->block_level, 1);
    b.zun()->block_level = 0;
    EXPECT_EQ(zun_solve_block_residual(b.block()), 0);
    // At least two, because the first step always reports a change and a second is needed to
    // confirm consistency.
    EXPECT_GE(updates, 2);
}

/* At an event a block iterates locally when it decides a switch, a non-real or a
 * string, each alone enough; discrete reals alone start no local iteration. */
TEST(BlockSolveEntry, WhatTheBlockDecidesStartsTheLocalIteration) {
    struct row {
        int n_sw, n_nr, n_str, n_dr;
        bool iterates;
    };
    for (const row r : {row{0, 0, 0, 1, false}, row{1, 0, 0, 0, true}, row{0, 1, 0, 0, true},
                        row{0, 0, 1, 0, true}}) {
        test_block_config c;
        c.n_sw = r.n_sw;
        c.n_nr = r.n_nr;
        c.n_str = r.n_str;
        c.n_dr = r.n_dr;
        static int updates;
        updates = 0;
        c.update = [](zun_t*) { ++updates; };
        block_instance b(3, c);
        ASSERT_EQ(b.inst->built, 0);
        b.zun()->atEvent = 1.0;
        EXPECT_EQ(zun_solve_block_residual(b.block()), 0);
        EXPECT_EQ(updates > 0, r.iterates) << r.n_sw << r.n_nr << r.n_str << r.n_dr;
    }
}

}  // namespace
