/* Dynamic state sets on an instance of the fake model (the Norvalde layout: states
 * at 61.., algebraic variables at 68..): the one-row check with its threshold, the QR
 * check of several algebraics with its improvement factor, switching with the ds
 * copies and updated_states, the state test of generated equations, and the log. */
#include "zun_dynamic_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_instance.h"

namespace {

using lines_t = std::vector<std::string>;

/* The constraint Jacobian the coefficient function hands out. */
std::vector<zun_real_t> jacobian;
// Tests read this to see whether a check evaluated the Jacobian at all, and how often. The build
// method sets it back to zero, so it counts only the calls made since the last build.
int jacobian_calls = 0;

// Copies the whole vector into the caller's matrix without knowing its size. A test must therefore
// set exactly one entry per constraint and variable, column by column: a set with 2 algebraics
// among 4 variables needs 8 entries, and a longer vector would write past the matrix.
void coefficients(zun_t*, zun_real_t* matrix) {
    ++jacobian_calls;
    for (size_t k = 0; k < jacobian.size(); ++k) matrix[k] = jacobian[k];
}

/* Group variables 68.. (values 1, 2, 3, ...), ds states 61.., ds algebraics 74... */
class DynamicState : public ::testing::Test {
  protected:
    // Replaces the previous instance, so a test can call it once per case and start each from the
    // initial choice. A failed ASSERT in here leaves only this helper; the calling test goes on.
    void build(int log_level, int n_variables, int n_states) {
        fake_model_reset();
        // Set before the instance is constructed, so that the instance is built for two sets:
        // indices 0 and 1 can be added, index 2 is refused.
        fake_model().sizes.n_dynamic_state_sets = 2;
        inst = std::make_unique<core_instance>(log_level);
        ASSERT_EQ(inst->built, 0);
        zun = inst->zun;
        std::vector<int> vars, ds_states, ds_algebraics;
        for (int k = 0; k < n_variables; ++k) {
            vars.push_back(68 + k);
            // Each variable's value tells which variable it is: 68 holds 1, 69 holds 2, 70 holds
            // 3. A value found later in a ds variable thus shows where it was copied from.
            z(68 + k) = k + 1.0;
        }
        for (int k = 0; k < n_states; ++k) ds_states.push_back(61 + k);
        // The variables that are not states are the algebraics. With 3 variables and 2 states, the
        // ds states are 61 and 62 and the only ds algebraic is 74.
        for (int k = 0; k < n_variables - n_states; ++k) ds_algebraics.push_back(74 + k);
        ASSERT_EQ(zun_dynamic_state_add_set(zun, 0, n_variables, n_states, vars.data(),
                                            ds_states.data(), ds_algebraics.data(), coefficients),
                  0);
        jacobian_calls = 0;
    }
    zun_real_t& z(int i) { return (*zun->z)[i]; }
    const zun_dynamic_state_set_t& set() const { return zun->dynamic_state_sets[0]; }
    // Returns a copy of the current choice, in stored order. The braces pick the vector's range
    // constructor, because pointers do not convert to int elements.
    std::vector<int> states() const {
        return {set().state_value_references, set().state_value_references + set().n_states};
    }
    std::vector<int> algebraics() const {
        return {set().algebraic_value_references,
                set().algebraic_value_references + set().n_algebraics};
    }

    std::unique_ptr<core_instance> inst;
    // Borrowed from inst, which owns it; the pointer is valid only until the next build replaces
    // the instance.
    zun_t* zun = nullptr;
};

// With four variables and two states, 68 and 69 start as states and 70 and 71 as algebraics,
// whatever their coefficients are, since no Jacobian has been set for this choice.
TEST_F(DynamicState, AddSetTakesTheFirstVariablesAsStatesAndRefusesBadSizes) {
    build(3, 4, 2);
    EXPECT_EQ(set().n_algebraics, 2);
    EXPECT_EQ(states(), (std::vector<int>{68, 69}));
    EXPECT_EQ(algebraics(), (std::vector<int>{70, 71}));
    // Local indices count from 0 within the group, so 70 is at position 2 and 71 at position 3.
    EXPECT_EQ(set().ds_algebraic_value_local_index[0], 2);
    EXPECT_EQ(set().ds_algebraic_value_local_index[1], 3);
    // LAPACK's dgeqp3 needs a workspace of at least 3 n + 1 for n columns; four variables give 3 *
    // 4 + 1 = 13.
    EXPECT_EQ(set().dgeqp3_lwork, 13);
    const int refs[] = {68, 69};
    EXPECT_EQ(zun_dynamic_state_add_set(zun, 2, 2, 1, refs, refs, refs + 1, coefficients), -1);
    EXPECT_EQ(zun_dynamic_state_add_set(zun, 1, 2, 3, refs, refs, refs + 1, coefficients), -1);
    /* Copying fills the ds variables from the current choice. */
    zun_dynamic_state_copy_to_ds_values(zun);
    EXPECT_EQ(z(61), 1.0);
    EXPECT_EQ(z(62), 2.0);
    EXPECT_EQ(z(74), 3.0);
    EXPECT_EQ(z(75), 4.0);
}

// With one constraint, each Jacobian entry is the coefficient of one variable, and the last
// belongs to the algebraic. Its magnitude counts, not its sign: -0.1 is kept, and -0.05 is logged
// as 0.05. Below the threshold the search takes the variable with the largest magnitude, which may
// be the current algebraic itself, as with 0.01 against -0.05; then the result is 0.
TEST_F(DynamicState, OneAlgebraicIsKeptUntilItsCoefficientIsSmall) {
    const struct {
        const char* name;
        std::vector<zun_real_t> jacobian;  // coefficients of 68.. (states), the last algebraic
        int result;
        lines_t log;
    } cases[] = {
        {"coefficient 0.2: kept without searching", {-2.0, 0.2}, 0, {}},
        {"coefficient 0.1: still kept", {-2.0, -0.1}, 0, {}},
        {"coefficient 0.05: the larger coefficient wins",
         {-2.0, 0.05},
         1,
         {"<Info>Looking for new dynamic states in <value name=\"set\" flags=\"index\">0</value> "
          "due to <value name=\"value\">        5.0000000000000003E-02</value>.</Info>",
          "<Info>Found new dynamic states in <value name=\"set\" flags=\"index\">0</value>. "
          "Changing algebraic to <value name=\"real\">\"#r68#\"</value>.</Info>"}},
        {"coefficient 0.05, no larger one",
         {0.01, -0.05},
         0,
         {"<Info>Looking for new dynamic states in <value name=\"set\" flags=\"index\">0</value> "
          "due to <value name=\"value\">        5.0000000000000003E-02</value>.</Info>"}},
        {"equal largest coefficients: the first of them wins",
         {-2.0, 2.0, 0.05},
         1,
         {"<Info>Looking for new dynamic states in <value name=\"set\" flags=\"index\">0</value> "
          "due to <value name=\"value\">        5.0000000000000003E-02</value>.</Info>",
          "<Info>Found new dynamic states in <value name=\"set\" flags=\"index\">0</value>. "
          "Changing algebraic to <value name=\"real\">\"#r68#\"</value>.</Info>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.jacobian.size());
        // All variables but the last are states, so the last coefficient in the case is always the
        // algebraic's. Level 4 is enough for the Info lines to appear.
        build(4, n, n - 1);
        jacobian = c.jacobian;
        // Drops what building the instance logged, so that the comparison below sees the lines of
        // the check alone.
        inst->lines.clear();
        EXPECT_EQ(zun_dynamic_state_check_for_new_states(zun, 0), c.result);
        EXPECT_EQ(jacobian_calls, 1);
        EXPECT_EQ(inst->texts(), c.log);
        if (c.result == 1) {
            // The proposal is compared only when the check returned 1, as the other cases make
            // none.
            EXPECT_EQ(set().temp_algebraic[0], 68);
        }
        EXPECT_EQ(algebraics(), (std::vector<int>{68 + n - 1}));  // checking changes no choice
    }
}

// With as many states as variables there is nothing to exchange, so the coefficient function must
// not be called; the shared Jacobian may still hold another test's entries here.
TEST_F(DynamicState, ASetWithoutAlgebraicsIsNeverChecked) {
    build(4, 2, 2);
    EXPECT_EQ(zun_dynamic_state_check_for_new_states(zun, 0), 0);
    EXPECT_EQ(zun_dynamic_state_verify_choice(zun), 0);
    EXPECT_EQ(jacobian_calls, 0);
    EXPECT_EQ(zun_dynamic_state_check_is_state(zun, 0, 68, 69), 1);
}

// The algebraic 70 has only 0.02, and the largest magnitude is 3.0 at 69, so 69 becomes the
// algebraic and 70 takes its place among the states. Check, switch and copying to the ds variables
// all happen in the one update call.
TEST_F(DynamicState, SwitchingMovesTheChoiceAndTheDsValues) {
    build(3, 3, 2);
    jacobian = {0.05, -3.0, 0.02};  // coefficients of 68, 69 (states) and 70 (algebraic)
    // No group variable holds -1, so a ds variable that the update failed to write would show up.
    z(61) = z(62) = z(74) = -1.0;
    EXPECT_EQ(zun_dynamic_state_update_states(zun, 0), 1);
    EXPECT_EQ(states(), (std::vector<int>{68, 70}));
    EXPECT_EQ(algebraics(), (std::vector<int>{69}));
    // The local index has to follow the switch: 69 is at position 1 of the group.
    EXPECT_EQ(set().ds_algebraic_value_local_index[0], 1);
    EXPECT_EQ(z(61), 1.0);  // the values of the new states 68 and 70
    EXPECT_EQ(z(62), 3.0);
    EXPECT_EQ(z(74), 2.0);  // and of the new algebraic 69
    EXPECT_EQ(zun->updated_states, 1);
    /* The generated equations ask for the current states, in order. */
    EXPECT_EQ(zun_dynamic_state_check_is_state(zun, 0, 68, 70), 1);
    // The same two states in another order do not match, because each position in the question is
    // compared with the state at that position.
    EXPECT_EQ(zun_dynamic_state_check_is_state(zun, 0, 70, 68), 0);
    EXPECT_EQ(zun_dynamic_state_check_is_state(zun, 0, 68, 69), 0);
    /* A good choice stays. */
    jacobian = {0.05, -3.0, 0.02};
    // Cleared by hand so that the next update shows whether it raises the flag. It must not: 69 is
    // now the algebraic and its coefficient of magnitude 3.0 is well above the threshold.
    zun->updated_states = 0;
    EXPECT_EQ(zun_dynamic_state_update_states(zun, 0), 0);
    EXPECT_EQ(zun->updated_states, 0);
}

// The algebraics' columns are factored, and a small last diagonal of R means they are nearly
// dependent. In the singular case they are (1, 0) and (2, 0), which gives 0, while columns (3, 0)
// and (0, 3) give 3. A better set of columns is proposed only if its last diagonal is larger by
// more than rounding: 2 against 0.05 is enough, 1.000000005 times is not.
TEST_F(DynamicState, SeveralAlgebraicsAreJudgedByTheLastDiagonalOfR) {
    /* Two constraints over four variables, algebraics 70 and 71 (columns 2, 3). */
    const struct {
        const char* name;
        std::vector<zun_real_t> jacobian;  // column-major, 2 x 4
        int result;
        // Left empty where the result is 0, since it is read only after a proposal.
        std::vector<int> proposal;
        std::string last_info;
    } cases[] = {
        {"last diagonal 0.11: satisfied",
         {3, 0, 0, 3, 1, 0, 0, 0.11},
         0,
         {},
         "<Info>Satisfied with the current choice due to <value name=\"rr\">        "
         "1.1000000000000000E-01</value> in <value name=\"set\" flags=\"index\">0</value>.</Info>"},
        {"last diagonal 0.5: satisfied",
         {3, 0, 0, 3, 1, 0, 0, 0.5},
         0,
         {},
         "<Info>Satisfied with the current choice due to <value name=\"rr\">        "
         "5.0000000000000000E-01</value> in <value name=\"set\" flags=\"index\">0</value>.</Info>"},
        {"singular algebraic columns: the first two columns are better",
         {3, 0, 0, 3, 1, 0, 2, 0},
         1,
         {68, 69},
         "<Info>Found new optimal choice of states in <value name=\"set\" "
         "flags=\"index\">0</value>."
         "</Info>"},
        /* Pivoting takes the column of 69 first, then that of 68: the proposal is in
         * group order all the same. */
        {"pivots in reverse order",
         {0, 2, 3, 0, 0.05, 0, 0, 0.05},
         1,
         {68, 69},
         "<Info>Found new optimal choice of states in <value name=\"set\" "
         "flags=\"index\">0</value>."
         "</Info>"},
        /* The other columns give a last diagonal only 1.000000005 times the current one. */
        {"no real improvement",
         {0.05 * 1.000000005, 0, 0, 0.05 * 1.000000005, 1, 0, 0, 0.05},
         0,
         {},
         "<Info>Not satisfied with the current choice due to <value name=\"rr\">        "
         "5.0000000000000003E-02</value> in <value name=\"set\" flags=\"index\">0</value>.</Info>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build(4, 4, 2);
        jacobian = c.jacobian;
        inst->lines.clear();
        EXPECT_EQ(zun_dynamic_state_check_for_new_states(zun, 0), c.result);
        // Stops the test before back() would be called on an empty vector.
        ASSERT_FALSE(inst->texts().empty());
        EXPECT_EQ(inst->texts().back(), c.last_info);
        if (c.result == 1) {
            EXPECT_EQ((std::vector<int>{set().temp_algebraic[0], set().temp_algebraic[1]}),
                      c.proposal);
            // Applies the proposal that the check left in temp_algebraic, so it belongs after a
            // check that returned 1. In both such cases 68 and 69 become algebraics, which leaves
            // 70 and 71 as states.
            zun_dynamic_state_perform_update(zun, 0);
            EXPECT_EQ(states(), (std::vector<int>{70, 71}));
            EXPECT_EQ(algebraics(), c.proposal);
        }
    }
}

// Verifying only detects and proposes; the choice itself changes in the separate update call
// further down. The test follows both halves, and the trace each one writes.
TEST_F(DynamicState, VerifyingStopsAtTheFirstBadSetAndTracesAtLevelFive) {
    build(5, 2, 1);
    jacobian = {-2.0, 0.05};
    inst->lines.clear();
    EXPECT_EQ(zun_dynamic_state_verify_choice(zun), 1);
    EXPECT_EQ(algebraics(), (std::vector<int>{69}));  // the proposal waits for the event
    EXPECT_EQ(set().temp_algebraic[0], 68);
    const lines_t expected = {
        "<DynamicStatesVerifying>Verifying the dynamic states.",
        "  <DynamicStatesChecking>Verifying the dynamic states in <value name=\"set\" "
        "flags=\"index\">0</value>",
        "    <vector name=\"variables\">\"#r68#\", \"#r69#\"</vector>",
        "    <vector name=\"states\">\"#r68#\"</vector>",
        "    <vector name=\"algebraics\">\"#r69#\"</vector>",
    };
    const lines_t got = inst->texts();
    // The first five lines are copied through iterators below, which needs at least that many
    // lines.
    ASSERT_GE(got.size(), expected.size());
    EXPECT_EQ(lines_t(got.begin(), got.begin() + 5), expected);
    EXPECT_EQ(got.back(), "</DynamicStatesVerifying>");
    bool detected = false;
    for (const auto& l : got) {
        // Searched for in the whole log, so its position is not fixed. The two leading spaces are
        // part of the match: the message stands one level inside the verifying node.
        detected = detected || l == "  <Info>Detected bad choice of dynamic states in <value "
                                    "name=\"set\" flags=\"index\">0</value>.</Info>";
    }
    EXPECT_TRUE(detected);
    /* At the event the generated code switches; the update is traced too. */
    inst->lines.clear();
    // Uses the proposal still stored from the verification, 68, without evaluating the Jacobian
    // anew in the test's sequence of calls.
    zun_dynamic_state_perform_update(zun, 0);
    EXPECT_EQ(inst->texts(),
              (lines_t{"<DynamicStatesUpdate>Updating the dynamic states in <value name=\"set\" "
                       "flags=\"index\">0</value>",
                       "  <vector name=\"old_states\">\"#r68#\"</vector>",
                       "  <vector name=\"old_algebraics\">\"#r69#\"</vector>",
                       "  <vector name=\"new_states\">\"#r69#\"</vector>",
                       "  <vector name=\"new_algebraics\">\"#r68#\"</vector>",
                       "</DynamicStatesUpdate>"}));
    inst->lines.clear();
    // After the switch 69 is the set's only state, so a single reference is passed.
    EXPECT_EQ(zun_dynamic_state_check_is_state(zun, 0, 69), 1);
    EXPECT_EQ(inst->texts(),
              (lines_t{"<DynamicStatesCheck>Checking if the following are states.",
                       "  <vector name=\"is_state\">\"#r69#\"</vector>", "</DynamicStatesCheck>"}));
}

TEST_F(DynamicState, LaterChecksJudgeTheAlgebraicsInTheirOwnColumnOrder) {
    /* The first check pivots freely over all columns; its pivots then fix the order in
     * which later checks factor the algebraics' columns. Columns (0.01, 0) and (0, 1)
     * give a last diagonal of 1 in this order, but 0.01 if pivoting put the larger
     * column first. */
    build(4, 4, 2);
    /* Not satisfied, and the other columns are no real improvement. */
    jacobian = {0.05 * 1.000000005, 0, 0, 0.05 * 1.000000005, 1, 0, 0, 0.05};
    EXPECT_EQ(zun_dynamic_state_check_for_new_states(zun, 0), 0);
    // The second check must judge the same columns as the first, so the test stops here if the
    // choice has changed.
    ASSERT_EQ(algebraics(), (std::vector<int>{70, 71}));
    jacobian = {3, 0, 0, 3, 0.01, 0, 0, 1};
    inst->lines.clear();
    EXPECT_EQ(zun_dynamic_state_check_for_new_states(zun, 0), 0);
    EXPECT_EQ(inst->texts(),
              (lines_t{"<Info>Satisfied with the current choice due to <value name=\"rr\">        "
                       "1.0000000000000000E+00</value> in <value name=\"set\" "
                       "flags=\"index\">0</value>.</Info>"}));
}

/* A second set (variables 70, 71; ds state 63, ds algebraic 76) with its own Jacobian. */
std::vector<zun_real_t> jacobian2;
// Shows whether verifying got as far as the second set.
int jacobian2_calls = 0;

// The callback receives the instance but no set index, so the second set needs its own function to
// supply a different Jacobian.
void coefficients2(zun_t*, zun_real_t* matrix) {
    ++jacobian2_calls;
    for (size_t k = 0; k < jacobian2.size(); ++k) matrix[k] = jacobian2[k];
}

// Set 0 comes from the fixture and set 1 is added in each case. The call counts prove the order:
// set 0 is evaluated every time, and set 1 only when set 0 is good.
TEST_F(DynamicState, VerifyingChecksTheSetsInOrderUntilTheFirstBadOne) {
    const struct {
        const char* name;
        std::vector<zun_real_t> first, second;
        int result, second_calls;
    } cases[] = {
        {"both good", {-2.0, 0.5}, {-2.0, 0.5}, 0, 1},
        {"the second bad", {-2.0, 0.5}, {-2.0, 0.05}, 1, 1},
        {"the first bad: the second is not checked", {-2.0, 0.05}, {-2.0, 0.05}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build(3, 2, 1);
        const int vars[] = {70, 71}, ds_state[] = {63}, ds_algebraic[] = {76};
        ASSERT_EQ(
            zun_dynamic_state_add_set(zun, 1, 2, 1, vars, ds_state, ds_algebraic, coefficients2),
            0);
        jacobian = c.first;
        jacobian2 = c.second;
        jacobian2_calls = 0;
        EXPECT_EQ(zun_dynamic_state_verify_choice(zun), c.result);
        EXPECT_EQ(jacobian_calls, 1);
        EXPECT_EQ(jacobian2_calls, c.second_calls);
    }
    /* Updating switches every set that needs it. */
    jacobian = {-2.0, 0.05};
    jacobian2 = {-2.0, 0.05};
    // Works on the instance of the last case, whose sets still have their first choice because
    // verifying does not switch. Unlike verifying, it goes on after the first bad set, and it
    // returns 0 although both sets switch.
    EXPECT_EQ(zun_dynamic_state_update(zun), 0);
    EXPECT_EQ(algebraics(), (std::vector<int>{68}));
    const zun_dynamic_state_set_t& second = zun->dynamic_state_sets[1];
    EXPECT_EQ(second.algebraic_value_references[0], 70);
    EXPECT_EQ(second.state_value_references[0], 71);
    // The fixture gave values only to 68 and 69 here, so the ds variables of set 1 are compared
    // with their sources and not with fixed numbers.
    EXPECT_EQ(z(63), z(71));
    EXPECT_EQ(z(76), z(70));
}

// In the first case the column of 70, (1, 0), has the largest norm and is taken first. The column
// of 69 then has the largest remainder, 0.05 * 1.000000005, just ahead of 0.05 for 71, which gives
// the pivots 3, 2, 1, 4 counted from 1. That remainder is rr_new, too close to rr to justify a
// switch. In the second case rr_new is 3 against 0.05.
TEST_F(DynamicState, TheImprovementTestIsTracedAtLevelFive) {
    /* Below level 5 only "Not satisfied..." shows (above); at level 5 the comparison of
     * the two last diagonals and the proposal are traced too. */
    const struct {
        const char* name;
        std::vector<zun_real_t> jacobian;
        int result;
        lines_t tail;  // the last lines inside the node
    } cases[] = {
        {"no real improvement",
         {0.05 * 1.000000005, 0, 0, 0.05 * 1.000000005, 1, 0, 0, 0.05},
         0,
         {"  <vector name=\"pivoting\">3, 2, 1, 4</vector>",
          "  <Info>No improvement when considering other states (<value name=\"rr\">        "
          "5.0000000000000003E-02</value> and <value name=\"rr_new\">        "
          "5.0000000250000003E-02</value>), keeping the current values in <value name=\"set\" "
          "flags=\"index\">0</value>.</Info>"}},
        {"a better choice",
         {3, 0, 0, 3, 1, 0, 0, 0.05},
         1,
         {"  <vector name=\"pivoting\">1, 2, 3, 4</vector>",
          "  <Info>Considering other states as <value name=\"rr\">        "
          "5.0000000000000003E-02</value> and <value name=\"rr_new\">        "
          "3.0000000000000000E+00</value> in <value name=\"set\" flags=\"index\">0</value>.</Info>",
          "  <vector name=\"sorted\">1, 2</vector>",
          "  <vector name=\"new_algebraics\">\"#r68#\", \"#r69#\"</vector>",
          "  <Info>Found new optimal choice of states in <value name=\"set\" "
          "flags=\"index\">0</value>.</Info>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build(5, 4, 2);
        jacobian = c.jacobian;
        inst->lines.clear();
        EXPECT_EQ(zun_dynamic_state_check_for_new_states(zun, 0), c.result);
        const lines_t got = inst->texts();
        // Strictly more lines than the tail are needed, because the closing tag follows it.
        ASSERT_GT(got.size(), c.tail.size());
        // Takes the lines just before the closing tag: with 10 lines and a tail of 2, those at
        // indices 7 and 8.
        EXPECT_EQ(lines_t(got.end() - 1 - static_cast<long>(c.tail.size()), got.end() - 1), c.tail);
        EXPECT_EQ(got.back(), "</DynamicStatesChecking>");
    }
}

}  // namespace
