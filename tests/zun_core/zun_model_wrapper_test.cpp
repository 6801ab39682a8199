/* Runtime wrappers of the model functions: the per-evaluation trace, the hysteresis
 * shift of event indicators, the dirty flags of parameter evaluation, termination. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_instance.h"
#include "zun_global.h"
#include "zun_util.h"

namespace {

using lines_t = std::vector<std::string>;

// The tests install hooks in the fake model, call the runtime wrapper and check its result, the
// log and the call counts.
class Wrapper : public ::testing::Test {
  protected:
    void SetUp() override { fake_model_reset(); }
    // Runs after the instances local to the test are gone, and checks that no wrapper left a
    // current instance set, even when the model threw.
    void TearDown() override { EXPECT_EQ(zun_current_is_set(), 0); }
    /* One state, nothing else: short trace lines. */
    static void one_state_model() {
        fake_model_sizes& s = fake_model().sizes;
        s = fake_model_sizes{};
        s.n_real_dx = 1;
        s.n_real_x = 1;
    }
};

TEST_F(Wrapper, DerivativeTraceIsClosedAfterAThrowFromInsideANestedNode) {
    one_state_model();
    fake_model().ode_derivatives = [](zun_t* zun) {
        // The node is left open on purpose: the throw skips any leave call, so the wrapper has to
        // close it.
        zun_log_enter_fmt(zun->log, logInfo, "Inner", "working");
        zun_assert_failed("deep", 0);
        return 0;
    };
    core_instance inst(5);
    ASSERT_EQ(inst.built, 0);
    *zun_get_t(inst.zun) = 1.5;
    zun_get_real_x(inst.zun)[0] = 2.0;
    // A left-over block level from an earlier failure; the wrapper must bring it back to 0.
    inst.zun->block_level = 3;
    EXPECT_EQ(zun_ode_derivatives(inst.zun), -1);
    EXPECT_EQ(inst.zun->block_level, 0);
    EXPECT_EQ(inst.zun->current_try_depth, 0);
    // Inner is closed before the Derivatives vector is written, so that vector is back at the
    // indentation of States. The derivatives are traced although the evaluation failed, and still
    // hold their initial zero.
    const lines_t expected = {
        "<EquationSolve>Model equations evaluation invoked at <value name=\"t\">        "
        "1.5000000000000000E+00</value>",
        "  <vector name=\"States\">        2.0000000000000000E+00</vector>",
        "  <vector name=\"Inputs\"></vector>",
        "  <Inner>working",
        "    <AssertionError category=\"warning\"><value name=\"msg\">deep</value>"
        "</AssertionError>",
        "  </Inner>",
        "  <vector name=\"Derivatives\">        0.0000000000000000E+00</vector>",
        "  Model equations evaluation finished",
        "</EquationSolve>"};
    EXPECT_EQ(inst.texts(), expected);
    ASSERT_FALSE(inst.lines.empty());
    EXPECT_EQ(inst.lines.back().category, logInfo);
    // The closing line is itself of category info, but it carries the severest category logged
    // inside the node, here the warning from the assertion.
    EXPECT_EQ(inst.lines.back().severest, logWarning);
    // Id 0 is the root, so no node is open any more.
    EXPECT_EQ(zun_log_get_current_node(inst.zun->log).inner_id, 0);
}

/* Without a trace, a throw from inside the model's own nodes still leaves no node
 * open: a later report lands at the root, not inside the model's node. */
TEST_F(Wrapper, ThrowFromInsideModelNodesClosesThemAtEveryLevel) {
    one_state_model();
    fake_model().ode_derivatives = [](zun_t* zun) {
        zun_log_enter_fmt(zun->log, logInfo, "Outer", "solving");
        zun_log_enter_fmt(zun->log, logWarning, "Inner", "working");
        zun_internal_error(zun, "deep");
        return 0;
    };
    // Log level 3 gives no evaluation trace, so there is no enclosing EquationSolve node whose
    // closing could also close the model's nodes.
    core_instance inst(3);
    ASSERT_EQ(inst.built, 0);
    EXPECT_EQ(zun_ode_derivatives(inst.zun), -1);
    EXPECT_EQ(zun_log_get_current_node(inst.zun->log).inner_id, 0);
    // A probe line: if Outer or Inner were still open, it would come out nested and indented
    // instead of at the start of the line.
    zun_log_node(inst.zun->log, logError, "Error", "after");
    ASSERT_FALSE(inst.texts().empty());
    EXPECT_EQ(inst.texts().back(), "<Error category=\"error\">after</Error>");
}

TEST_F(Wrapper, InitializeTraceAndNoTraceBelowLevelFive) {
    one_state_model();
    {
        core_instance inst(5);
        EXPECT_EQ(zun_ode_initialize(inst.zun), 0);
        EXPECT_EQ(fake_model().calls.ode_initialize, 1);
        // The initialization trace has no state, input or derivative vectors, unlike the
        // derivative trace.
        const lines_t expected = {
            "<EquationSolve>Model equations evaluation invoked at <value name=\"t\">        "
            "0.0000000000000000E+00</value>",
            "  Model equations evaluation finished", "</EquationSolve>"};
        EXPECT_EQ(inst.texts(), expected);
    }
    {
        // One level lower the same wrappers still evaluate the model but write nothing.
        core_instance inst(4);
        EXPECT_EQ(zun_ode_derivatives(inst.zun), 0);
        EXPECT_EQ(zun_ode_initialize(inst.zun), 0);
        EXPECT_TRUE(inst.texts().empty());
    }
}

// Strict relations are shifted while the switch is off, the others while it is on. Greater types
// move down when off and up when on; less types do the opposite. With epsilon 0.25, entry 0
// (greater, off) goes from 10 to 9.75, entry 1 (greater-or-equal, off) stays at 11, and entry 5
// (greater-or-equal, on) goes from 15 to 15.25.
TEST_F(Wrapper, PerturbedIndicatorsShiftByRelationAndSwitch) {
    fake_model_sizes& s = fake_model().sizes;
    s.n_sw = 10;
    s.n_state_sw = 10;
    /* greater, greater-or-equal, less, less-or-equal; switch off, then on; then a
     * switch that is neither 0 nor 1 counts as off. */
    fake_model().relations = {0, 2, 4, 8, 0, 2, 4, 8, 0, 2};
    fake_model().ode_event_indicators = [](zun_t*, zun_real_t* res) {
        for (int i = 0; i < 10; ++i) res[i] = 10.0 + i;
        return 0;
    };
    core_instance inst;
    ASSERT_EQ(inst.built, 0);
    zun_real_t* sw = zun_get_sw(inst.zun);
    const double switches[] = {0, 0, 0, 0, 1, 1, 1, 1, 0.5, 0.5};
    for (int i = 0; i < 10; ++i) sw[i] = switches[i];
    // A quarter is exact in binary, so the shifted values can be compared for equality.
    inst.zun->events_epsilon = 0.25;
    std::vector<double> res(10, 0.0);
    ASSERT_EQ(zun_dae_R_perturbed(inst.zun, res.data()), 0);
    const std::vector<double> expected = {9.75,  11.0, 12.25, 13.0,  14.0,
                                          15.25, 16.0, 16.75, 17.75, 19.0};
    EXPECT_EQ(res, expected);

    std::vector<double> raw(10, 0.0);
    // The plain wrapper returns the model's indicators without the shift, with the same switches
    // and epsilon.
    ASSERT_EQ(zun_dae_R(inst.zun, raw.data()), 0);
    EXPECT_EQ(raw[0], 10.0);

    fake_model().ode_event_indicators = [](zun_t*, zun_real_t*) {
        zun_assert_failed("indicator", 0);
        return 0;
    };
    // A throw in the model becomes a -1 result, and the try depth is back at zero afterwards.
    EXPECT_EQ(zun_dae_R_perturbed(inst.zun, res.data()), -1);
    EXPECT_EQ(inst.zun->current_try_depth, 0);
}

// The model fills the caller's event record directly; a throw from the hook must come back as -1
// instead of leaving the wrapper.
TEST_F(Wrapper, NextTimeEventGoesToTheModelInsideATrap) {
    fake_model().ode_next_time_event = [](zun_t*, zun_time_event_t* event) {
        event->defined = 1;
        event->time = 4.5;
        return 0;
    };
    core_instance inst;
    zun_time_event_t event{};
    EXPECT_EQ(zun_ode_next_time_event(inst.zun, &event), 0);
    EXPECT_EQ(event.defined, 1);
    EXPECT_EQ(event.time, 4.5);
    fake_model().ode_next_time_event = [](zun_t* zun, zun_time_event_t*) {
        zun_internal_error(zun, "no_event");
        return 0;
    };
    EXPECT_EQ(zun_ode_next_time_event(inst.zun, &event), -1);
    EXPECT_EQ(zun_ode_derivatives_dir_der(inst.zun), 0);
    EXPECT_EQ(fake_model().calls.ode_derivatives_dir_der, 1);
    EXPECT_EQ(zun_block_completed_integrator_step(inst.zun), 0);
}

// Dependent values build on independent ones, so evaluating the dependent part first runs the
// independent part if that is dirty. One call therefore raises both counts and clears both flags.
TEST_F(Wrapper, ParameterFunctionsRunOnlyWhenDirtyAndBeforeInitialization) {
    core_instance inst;
    zun_t* zun = inst.zun;
    const fake_model_calls& calls = fake_model().calls;
    EXPECT_EQ(zun_init_eval_dependent(zun), 0);
    EXPECT_EQ(calls.init_eval_independent, 1);
    EXPECT_EQ(calls.init_eval_dependent, 1);
    EXPECT_EQ(zun->recompute_init_independent, 0);
    EXPECT_EQ(zun->recompute_init_dependent, 0);

    EXPECT_EQ(zun_init_eval_dependent(zun), 0);
    EXPECT_EQ(calls.init_eval_dependent, 1);

    // Only the dependent flag is set again, so the independent count stays at 1.
    zun_init_eval_dependent_set_dirty(zun);
    EXPECT_EQ(zun_init_eval_dependent(zun), 0);
    EXPECT_EQ(calls.init_eval_independent, 1);
    EXPECT_EQ(calls.init_eval_dependent, 2);

    // After initialization both functions return 0 without calling the model, and the dirty flag
    // stays set.
    zun->is_initialized = 1;
    zun_init_eval_dependent_set_dirty(zun);
    zun_init_eval_independent_set_dirty(zun);
    EXPECT_EQ(zun_init_eval_dependent(zun), 0);
    EXPECT_EQ(zun_init_eval_independent(zun), 0);
    EXPECT_EQ(calls.init_eval_independent, 1);
    EXPECT_EQ(calls.init_eval_dependent, 2);
    EXPECT_EQ(zun->recompute_init_dependent, 1);
    EXPECT_TRUE(inst.texts().empty());
}

TEST_F(Wrapper, ParameterFunctionFailuresAreLoggedAndKeepTheFlag) {
    // A failure in the independent part passes the model's own code 1 on and stops before the
    // dependent part. Its flag stays set, so a later call tries again.
    fake_model().init_eval_independent = [](zun_t*) { return 1; };
    {
        core_instance inst;
        EXPECT_EQ(zun_init_eval_dependent(inst.zun), 1);
        EXPECT_EQ(inst.zun->recompute_init_independent, 1);
        EXPECT_EQ(fake_model().calls.init_eval_dependent, 0);
        EXPECT_EQ(inst.texts(),
                  lines_t{"<SetStartValuesFailed category=\"error\">Error evaluating independent "
                          "parameters and start values</SetStartValuesFailed>"});
    }
    // Removes the failing hook and clears the counts, so the second case can fail in the dependent
    // part alone.
    fake_model_reset();
    fake_model().init_eval_dependent = [](zun_t*) {
        zun_assert_failed("bad_parameter", 0);
        return 0;
    };
    {
        core_instance inst;
        EXPECT_EQ(zun_init_eval_dependent(inst.zun), -1);
        // The independent part succeeded and is clean; only the part that threw stays dirty.
        EXPECT_EQ(inst.zun->recompute_init_independent, 0);
        EXPECT_EQ(inst.zun->recompute_init_dependent, 1);
        const lines_t expected = {
            "<AssertionError category=\"warning\"><value name=\"msg\">bad_parameter</value>"
            "</AssertionError>",
            "<DependentParametersEvaluationFailed category=\"error\">Error evaluating dependent "
            "parameters and start values</DependentParametersEvaluationFailed>"};
        EXPECT_EQ(inst.texts(), expected);
    }
}

// A failed final evaluation must not complete the termination: the terminate flag stays 0, the
// recompute flag stays 1 and the external objects are kept, so that the caller can correct the
// model and try again.
TEST_F(Wrapper, TerminationAfterAFailedEvaluationKeepsTheModelWritable) {
    fake_model().ode_derivatives = [](zun_t*) { return -1; };
    core_instance inst;
    zun_t* zun = inst.zun;
    EXPECT_EQ(zun_update_and_terminate(zun), -1);
    EXPECT_EQ(zun->user_terminate, 0);
    EXPECT_EQ(zun->recomputeVariables, 1);
    EXPECT_EQ(fake_model().calls.destruct_external_objs, 0);
    EXPECT_EQ(inst.texts(),
              lines_t{"<DerivativeCalculationFailure category=\"error\">Evaluating the ode "
                      "derivatives failed.</DerivativeCalculationFailure>"});

    // With the hook removed the fake evaluation succeeds. The second attempt then completes the
    // termination and destroys the external objects once.
    fake_model().ode_derivatives = nullptr;
    EXPECT_EQ(zun_update_and_terminate(zun), 0);
    EXPECT_EQ(zun->user_terminate, 1);
    EXPECT_EQ(zun->recomputeVariables, 0);
    EXPECT_EQ(fake_model().calls.ode_derivatives, 2);
    EXPECT_EQ(fake_model().calls.destruct_external_objs, 1);
}

// Both a second termination and the later delete must see that the objects are gone. The instance
// is on the heap so that its deletion can be checked inside the test.
TEST_F(Wrapper, TerminationDestroysTheExternalObjectsAndDeleteDoesNotAgain) {
    auto* inst = new core_instance;
    EXPECT_EQ(zun_update_and_terminate(inst->zun), 0);
    EXPECT_EQ(fake_model().calls.destruct_external_objs, 1);
    EXPECT_EQ(zun_update_and_terminate(inst->zun), 0);
    EXPECT_EQ(fake_model().calls.destruct_external_objs, 1);
    delete inst;
    EXPECT_EQ(fake_model().calls.destruct_external_objs, 1);
}

// A cleared recompute flag means the variables are up to date, so termination skips the evaluation
// but still sets the terminate flag.
TEST_F(Wrapper, TerminationWithoutPendingChangesDoesNotEvaluate) {
    core_instance inst;
    inst.zun->recomputeVariables = 0;
    EXPECT_EQ(zun_update_and_terminate(inst.zun), 0);
    EXPECT_EQ(fake_model().calls.ode_derivatives, 0);
    EXPECT_EQ(inst.zun->user_terminate, 1);
}

// The throw happens while the instance is being deleted, so zun_delete needs its own trap around
// the model's destructor. The count of 1 shows that the failed call is not repeated.
TEST_F(Wrapper, FailingExternalObjectDestructorIsContainedAtDelete) {
    fake_model().destruct_external_objs = [](zun_t* zun) {
        zun_internal_error(zun, "destructor");
        return 0;
    };
    auto* inst = new core_instance;
    delete inst; /* must not let the throw escape zun_delete */
    EXPECT_EQ(fake_model().calls.destruct_external_objs, 1);
}

}  // namespace
