/* The runtime's Model Exchange sequencing driven directly on the BouncingBall
 * model: tolerances derived at experiment setup, the one-time initialization and
 * its hysteresis-free initial event, event classification against the pending
 * time event, and the rollback when time goes backwards. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BouncingBall_model.h"
#include "zun_get_set.h"
#include "zun_log.h"
#include "zun_me.h"
#include "zun_util.h"

namespace {

/* A runtime instance on zero-filled memory with callbacks that record every
 * emitted line but the header and filter like the FMI layer (warnings above level 2, information
 * above level 3). */
struct runtime {
    runtime() {
        zun = static_cast<zun_t*>(std::calloc(1, sizeof(zun_t)));
        zun_callbacks_t* cb = &zun->zun_callbacks;
        cb->log_options.logging_on_flag = 1;
        cb->log_options.log_level = 5;
        cb->emit_log = emit;
        cb->is_log_category_emitted = emitted;
        cb->allocate_memory = std::calloc;
        cb->free_memory = std::free;
        cb->model_name = "BouncingBall";
        cb->instance_name = "inst";
        cb->model_data = this;
        built = zun_me_init(cb, zun, C_GUID, nullptr);
    }
    ~runtime() {
        zun_delete(zun);
        std::free(zun);
    }
    runtime(const runtime&) = delete;
    runtime& operator=(const runtime&) = delete;

    static void emit(zun_callbacks_t* cb, zun_log_category_t, zun_log_category_t,
                     const char* message) {
        /* The runtime header opens every log; it is not a message of the tests. */
        if (std::string(message).rfind("<ZUNRuntime>", 0) == 0) return;
        static_cast<runtime*>(cb->model_data)->lines.push_back(message);
    }
    static int emitted(zun_callbacks_t* cb, zun_log_category_t c) {
        if (c == logWarning) return cb->log_options.log_level > 2;
        if (c == logInfo) return cb->log_options.log_level > 3;
        return 1;
    }

    int& log_level() { return zun->zun_callbacks.log_options.log_level; }
    double* z() { return zun_get_z(zun); }

    /* Initialization and the initial event as the FMI layer runs them. */
    void initialize_and_settle() {
        ASSERT_EQ(zun_initialize(zun), 0);
        ASSERT_EQ(zun_enter_event_mode(zun), 0);
        zun_event_info_t info{};
        ASSERT_EQ(zun_event_iteration(zun, 1, &info), 0);
        ASSERT_EQ(info.iteration_converged, 1);
    }

    zun_t* zun;
    int built;
    std::vector<std::string> lines;
};

constexpr int h_index = 11;
constexpr int v_index = 12;
constexpr int der_h_index = 9;
constexpr int bounces_index = 15;

}  // namespace

TEST(SetupExperiment, TolerancesFromTheExperimentOrTheOptionDefaults) {
    struct setup_case {
        const char* what;
        bool defined;
        double tolerance;
        double events_default_tol; /* written to the option parameter first; 0: keep */
        double events_epsilon;
        double newton_tolerance;
    };
    const setup_case cases[] = {
        {"tolerance 1e-4", true, 1e-4, 0.0, 0.0001 * 1e-4, 0.0001 * 1e-4},
        {"no tolerance", false, 1e-4, 0.0, 1e-10, 1e-10},
        {"_events_default_tol 1e-6", false, 0.0, 1e-6, 1e-6, 1e-10},
        {"_events_default_tol ignored with a tolerance", true, 1e-6, 1e-6, 0.0001 * 1e-6,
         0.0001 * 1e-6},
    };
    for (const setup_case& c : cases) {
        runtime rt;
        ASSERT_EQ(rt.built, 0);
        if (c.events_default_tol != 0.0) {
            const zun_value_reference vr = 3; /* _events_default_tol */
            ASSERT_EQ(zun_set_real(rt.zun, &vr, 1, &c.events_default_tol), 0);
        }
        zun_setup_experiment(rt.zun, c.defined, c.tolerance);
        EXPECT_EQ(rt.zun->events_epsilon, c.events_epsilon) << c.what;
        EXPECT_EQ(rt.zun->newton_tolerance, c.newton_tolerance) << c.what;
        EXPECT_EQ(rt.zun->time_events_epsilon, 2.220446049250313e-14) << c.what;
        const zun_block_solver_options_t& bso = rt.zun->options.block_solver_options;
        EXPECT_EQ(bso.res_tol, c.newton_tolerance) << c.what;
        EXPECT_EQ(bso.events_epsilon, c.events_epsilon) << c.what;
        EXPECT_EQ(bso.time_events_epsilon, 2.220446049250313e-14) << c.what;
    }
    EXPECT_DOUBLE_EQ(0.0001 * 1e-4, 1e-8);
}

/* Initialization decides switches without hysteresis; the first final step brings
 * the saved epsilon back. A second initialization is refused. */
TEST(Initialize, EpsilonZeroUntilTheFirstFinalStepAndOnlyOnce) {
    runtime rt;
    ASSERT_EQ(rt.built, 0);
    zun_setup_experiment(rt.zun, 1, 1e-4);
    const double saved = rt.zun->events_epsilon;
    ASSERT_EQ(zun_initialize(rt.zun), 0);
    EXPECT_EQ(rt.zun->is_initialized, 1);
    EXPECT_EQ(rt.zun->events_epsilon, 0.0);
    EXPECT_EQ(rt.zun->tmp_events_epsilon, saved);
    EXPECT_EQ(rt.zun->atEvent, 0.0);
    EXPECT_EQ(rt.zun->atInitial, 0.0);
    EXPECT_EQ(rt.zun->nextTimeEvent.defined, 0);
    EXPECT_EQ(rt.z()[h_index], 1.0);
    EXPECT_EQ(rt.z()[der_h_index + 1], -9.81);

    ASSERT_EQ(zun_enter_event_mode(rt.zun), 0);
    zun_event_info_t info{};
    ASSERT_EQ(zun_event_iteration(rt.zun, 1, &info), 0);
    EXPECT_EQ(info.iteration_converged, 1);
    EXPECT_EQ(rt.zun->events_epsilon, saved);
    EXPECT_EQ(rt.zun->nbr_event_iter, 0);

    rt.lines.clear();
    EXPECT_EQ(zun_initialize(rt.zun), -1);
    ASSERT_EQ(rt.lines.size(), 1u);
    EXPECT_EQ(rt.lines[0], "FMU is already initialized: only one initialization is allowed");
}

TEST(Initialize, NodeShownFromLogLevelFour) {
    for (int level : {3, 4}) {
        runtime rt;
        ASSERT_EQ(rt.built, 0);
        zun_setup_experiment(rt.zun, 0, 0.0);
        rt.log_level() = level;
        rt.lines.clear();
        ASSERT_EQ(zun_initialize(rt.zun), 0);
        if (level == 3) {
            EXPECT_TRUE(rt.lines.empty()) << rt.lines.front();
        } else {
            ASSERT_EQ(rt.lines.size(), 2u);
            EXPECT_EQ(rt.lines[0], "<Initialization>Starting initialization.");
            EXPECT_EQ(rt.lines[1], "</Initialization>");
        }
    }
}

/* Entering event mode classifies the event against the pending time event. */
TEST(EnterEventMode, ClassifiesAgainstThePendingTimeEvent) {
    struct classify_case {
        int defined;
        int phase;
        double time;
        int result;
        double at_time_event;
        int event_phase;
    };
    const classify_case cases[] = {
        {1, 0, 1.0, 0, 1.0, 0},         /* at the instant: its phase */
        {1, 1, 1.0 + 1e-15, 0, 1.0, 1}, /* within the tolerance after it */
        {1, 0, 1.0 - 1e-15, 0, 1.0, 0}, /* within the tolerance before it */
        {1, 0, 0.5, 0, 0.0, 1},         /* before it: a state event */
        {1, 0, 1.0 + 1e-6, -1, 0.0, 1}, /* after it: refused */
        {0, 0, 1.0 + 1e-6, 0, 0.0, 1},  /* no time event pending */
    };
    for (const classify_case& c : cases) {
        runtime rt;
        ASSERT_EQ(rt.built, 0);
        zun_setup_experiment(rt.zun, 0, 0.0);
        rt.initialize_and_settle();
        rt.zun->nextTimeEvent = zun_time_event_t{c.defined, c.phase, 1.0};
        ASSERT_EQ(zun_set_time(rt.zun, c.time), 0);
        rt.lines.clear();
        EXPECT_EQ(zun_enter_event_mode(rt.zun), c.result) << c.time;
        EXPECT_EQ(rt.zun->atTimeEvent, c.at_time_event) << c.time;
        EXPECT_EQ(rt.zun->eventPhase, c.event_phase) << c.time;
        if (c.result != 0) {
            ASSERT_EQ(rt.lines.size(), 1u);
            EXPECT_EQ(rt.lines[0],
                      "<NextTimeEventPassed category=\"error\">Current time <value name=\"t\">"
                      "        1.0000009999999999E+00</value> is after next time event "
                      "<value name=\"next_time_event\">        1.0000000000000000E+00</value>. "
                      "Consider to change option <value name=\"time_events_default_tol\">"
                      "        2.2204460492503131E-14</value>.</NextTimeEventPassed>");
        } else {
            EXPECT_TRUE(rt.lines.empty()) << rt.lines.front();
        }
    }
}

/* Going back in time restores derivatives and discrete values of the last
 * completed step before the new time is stored; the importer's states stay. */
TEST(SetTime, BackwardsRollsBackToTheLastCompletedStep) {
    runtime rt;
    ASSERT_EQ(rt.built, 0);
    zun_setup_experiment(rt.zun, 0, 0.0);
    rt.initialize_and_settle();

    double x[2] = {0.9, -1.0};
    double dx[2];
    ASSERT_EQ(zun_set_time(rt.zun, 0.1), 0);
    ASSERT_EQ(zun_set_continuous_states(rt.zun, x, 2), 0);
    ASSERT_EQ(zun_get_derivatives(rt.zun, dx, 2), 0);
    double triggered = -1.0;
    ASSERT_EQ(zun_completed_integrator_step(rt.zun, &triggered), 0);
    EXPECT_EQ(triggered, 0.0);

    /* An abandoned attempt further on, with a discrete value the importer wrote. */
    double later[2] = {0.5, -2.0};
    ASSERT_EQ(zun_set_time(rt.zun, 0.2), 0);
    ASSERT_EQ(zun_set_continuous_states(rt.zun, later, 2), 0);
    ASSERT_EQ(zun_get_derivatives(rt.zun, dx, 2), 0);
    EXPECT_EQ(dx[0], -2.0);
    rt.z()[bounces_index] = 7;

    /* Same time again: nothing happens. */
    ASSERT_EQ(zun_set_time(rt.zun, 0.2), 0);
    EXPECT_EQ(rt.zun->recomputeVariables, 0);
    EXPECT_EQ(rt.z()[der_h_index], -2.0);

    ASSERT_EQ(zun_set_time(rt.zun, 0.15), 0);
    EXPECT_EQ(*zun_get_t(rt.zun), 0.15);
    EXPECT_EQ(rt.zun->recomputeVariables, 1);
    EXPECT_EQ(rt.z()[der_h_index], -1.0);  /* from the step completed at 0.1 */
    EXPECT_EQ(rt.z()[bounces_index], 0.0); /* the written value is gone */
    EXPECT_EQ(rt.z()[h_index], 0.5);       /* the importer's states stay */
    EXPECT_EQ(rt.z()[v_index], -2.0);

    /* Forwards keeps what is there. */
    rt.z()[bounces_index] = 7;
    ASSERT_EQ(zun_set_time(rt.zun, 0.3), 0);
    EXPECT_EQ(rt.z()[bounces_index], 7.0);
}

/* Setting an unchanged state or time does not make the model dirty. */
TEST(SetContinuousStates, OnlyRealChangesMarkTheModelDirty) {
    runtime rt;
    ASSERT_EQ(rt.built, 0);
    zun_setup_experiment(rt.zun, 0, 0.0);
    rt.initialize_and_settle();
    double dx[2];
    ASSERT_EQ(zun_get_derivatives(rt.zun, dx, 2), 0);
    EXPECT_EQ(rt.zun->recomputeVariables, 0);
    double x[2] = {rt.z()[h_index], rt.z()[v_index]};
    ASSERT_EQ(zun_set_continuous_states(rt.zun, x, 2), 0);
    ASSERT_EQ(zun_set_time(rt.zun, *zun_get_t(rt.zun)), 0);
    EXPECT_EQ(rt.zun->recomputeVariables, 0);
    x[1] = -0.0; /* equal to 0.0 by the IEEE test */
    ASSERT_EQ(zun_set_continuous_states(rt.zun, x, 2), 0);
    EXPECT_EQ(rt.zun->recomputeVariables, 0);
    x[1] = 1e-300;
    ASSERT_EQ(zun_set_continuous_states(rt.zun, x, 2), 0);
    EXPECT_EQ(rt.zun->recomputeVariables, 1);
}
