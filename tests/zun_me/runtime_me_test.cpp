/* The runtime's Model Exchange sequencing driven directly on the BouncingBall
 * model: tolerances derived at experiment setup, the one-time initialization and
 * its hysteresis-free initial event, event classification against the pending
 * time event, the rollback when time goes backwards, and the report of every
 * failure path (faults injected into the instance's model function table). */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "BouncingBall_model.h"
#include "fmi2_me.h"
#include "zun_get_set.h"
#include "zun_log.h"
#include "zun_me.h"
#include "zun_util.h"

namespace {

/* A runtime instance on zero-filled memory with callbacks that record every
 * emitted line but the header and filter with the FMI layer's own category rule. */
struct runtime {
    runtime() {
        zun = static_cast<zun_t*>(std::calloc(1, sizeof(zun_t)));
        zun_callbacks_t* cb = &zun->zun_callbacks;
        cb->log_options.logging_on_flag = 1;
        cb->log_options.log_level = 5;
        cb->emit_log = emit;
        cb->is_log_category_emitted = fmi2_me_is_log_category_emitted;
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

/* A NaN time is stored like any other, and a time after a NaN one is neither
 * equal nor earlier: stored without a rollback. */
TEST(SetTime, NanTimeIsStoredOnEitherSide) {
    runtime rt;
    ASSERT_EQ(rt.built, 0);
    zun_setup_experiment(rt.zun, 0, 0.0);
    rt.initialize_and_settle();
    rt.zun->recomputeVariables = 0;
    ASSERT_EQ(zun_set_time(rt.zun, NAN), 0);
    EXPECT_TRUE(std::isnan(*zun_get_t(rt.zun)));
    EXPECT_EQ(rt.zun->recomputeVariables, 1);
    rt.zun->recomputeVariables = 0;
    ASSERT_EQ(zun_set_time(rt.zun, NAN), 0);
    EXPECT_EQ(rt.zun->recomputeVariables, 1);
    rt.zun->recomputeVariables = 0;
    rt.z()[bounces_index] = 7; /* a rollback would restore 0 */
    ASSERT_EQ(zun_set_time(rt.zun, 0.25), 0);
    EXPECT_EQ(*zun_get_t(rt.zun), 0.25);
    EXPECT_EQ(rt.zun->recomputeVariables, 1);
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

namespace {

/* Faults injected into the model function table of one instance. The counter lets
 * a given call of the derivative function fail (1 = the next call). */
int derivative_calls_until_failure = 0;

int failing(zun_t*) { return -1; }
int failing_residuals(zun_t*, zun_real_t**) { return -1; }
int failing_next_time_event(zun_t*, zun_time_event_t*) { return -1; }

int derivatives_failing_at_count(zun_t* zun) {
    if (--derivative_calls_until_failure == 0) return -1;
    return model_ode_derivatives(zun);
}

/* Offers a time event one second before the current time. */
int next_time_event_in_the_past(zun_t* zun, zun_time_event_t* event) {
    zun_min_time_event(event, 1, 0, *zun_get_t(zun) - 1.0);
    return 0;
}

/* Offers an instant that never comes: an importer cannot step to it. */
int next_time_event_infinite(zun_t*, zun_time_event_t* event) {
    zun_min_time_event(event, 1, 0, std::numeric_limits<double>::infinity());
    return 0;
}

/* Offers the second phase of the current instant. */
int next_time_event_phase_one_now(zun_t* zun, zun_time_event_t* event) {
    zun_min_time_event(event, 1, 1, *zun_get_t(zun));
    return 0;
}

/* A real as the log writes it ("%30.16E"). */
std::string logged(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%30.16E", v);
    return buf;
}

std::string value_t(double t) { return "<value name=\"t\">" + logged(t) + "</value>"; }

}  // namespace

/* Every failure of the initialization is one error comment inside the
 * "Initialization" node, which is closed again; the state is left as the failing
 * step found it. */
TEST(Initialize, FailuresReportOneCommentAndCloseTheNode) {
    struct failure_case {
        const char* what;
        void (*arm)(zun_t*);
        std::vector<std::string> lines;
        int is_initialized;
        double events_epsilon_factor; /* events_epsilon afterwards, relative to the saved one */
        double at_event;
    };
    const failure_case cases[] = {
        {"dependent parameters",
         [](zun_t* zun) {
             zun->model->init_eval_dependent = failing;
             zun->recompute_init_dependent = 1;
         },
         {"<Initialization>Starting initialization.",
          "  <DependentParametersEvaluationFailed category=\"error\">Error evaluating dependent "
          "parameters and start values</DependentParametersEvaluationFailed>",
          "  Error evaluating dependent parameters. Initialization failed.", "</Initialization>"},
         0,
         1.0,
         0.0},
        {"initial equations",
         [](zun_t* zun) { zun->model->ode_initialize = failing; },
         {"<Initialization>Starting initialization.", "  Initialization failed.",
          "</Initialization>"},
         0,
         0.0,
         1.0},
        {"delay blocks",
         [](zun_t* zun) { zun->init_delay = failing; },
         {"<Initialization>Starting initialization.", "  Failed to initialize delay blocks.",
          "</Initialization>"},
         1,
         0.0,
         0.0},
        {"next time event",
         [](zun_t* zun) { zun->model->ode_next_time_event = failing_next_time_event; },
         {"<Initialization>Starting initialization.",
          "  Computation of next time event failed after initialization.", "</Initialization>"},
         1,
         0.0,
         0.0},
    };
    for (const failure_case& c : cases) {
        runtime rt;
        ASSERT_EQ(rt.built, 0);
        zun_setup_experiment(rt.zun, 1, 1e-4);
        const double saved = rt.zun->events_epsilon;
        rt.log_level() = 4;
        c.arm(rt.zun);
        rt.lines.clear();
        EXPECT_EQ(zun_initialize(rt.zun), -1) << c.what;
        EXPECT_EQ(rt.lines, c.lines) << c.what;
        EXPECT_EQ(rt.zun->log->topindex, 0) << c.what;
        EXPECT_EQ(rt.zun->is_initialized, c.is_initialized) << c.what;
        EXPECT_EQ(rt.zun->events_epsilon, c.events_epsilon_factor * saved) << c.what;
        EXPECT_EQ(rt.zun->atEvent, c.at_event) << c.what;
        EXPECT_EQ(rt.zun->atInitial, c.at_event) << c.what;
        if (c.is_initialized == 1) {
            rt.lines.clear();
            EXPECT_EQ(zun_initialize(rt.zun), -1) << c.what;
            EXPECT_EQ(rt.lines, (std::vector<std::string>{"FMU is already initialized: only one "
                                                          "initialization is allowed"}))
                << c.what;
        }
    }
}

/* Failures while entering event mode, in the iteration and in the final step: one
 * report each (the re-entry of a second time-event phase adds its own to that of
 * the failed entry), and no node left open. */
TEST(EventIteration, FailuresReportOnceAndLeaveNoNodeOpen) {
    const double t = 0.5;
    const std::string start =
        "<GlobalEventIterations>Starting global event iteration at " + value_t(t);
    const std::string pre_switches = "  <vector name=\"pre-switches\">" + logged(0.0) + "</vector>";
    const std::string iteration =
        "  <GlobalIteration>Global iteration <value name=\"iter\" flags=\"index\">1</value>, at " +
        value_t(t);
    struct failure_case {
        const char* what;
        void (*arm)(zun_t*);
        bool entry_fails;
        std::vector<std::string> lines;
    };
    const failure_case cases[] = {
        {"evaluation entering event mode",
         [](zun_t* zun) { zun->model->ode_derivatives = failing; },
         true,
         {"Initial evaluation of the model equations during event iteration failed."}},
        {"evaluation in the iteration",
         [](zun_t* zun) {
             derivative_calls_until_failure = 2;
             zun->model->ode_derivatives = derivatives_failing_at_count;
         },
         false,
         {start, pre_switches, iteration,
          "    Evaluation of model equations during event iteration failed.",
          "  </GlobalIteration></GlobalEventIterations>"}},
        {"evaluation in the final step",
         [](zun_t* zun) {
             derivative_calls_until_failure = 3;
             zun->model->ode_derivatives = derivatives_failing_at_count;
         },
         false,
         {start, pre_switches, iteration, "  </GlobalIteration>", "  <final_step>",
          "    Final evaluation of the model equations during event iteration failed.",
          "  </final_step>", "</GlobalEventIterations>"}},
        {"delay sampling in the final step",
         [](zun_t* zun) { zun->sample_delay = failing; },
         false,
         {start, pre_switches, iteration, "  </GlobalIteration>", "  <final_step>",
          "    Delay sampling after event iteration failed.", "  </final_step>",
          "</GlobalEventIterations>"}},
        {"next time event in the final step",
         [](zun_t* zun) { zun->model->ode_next_time_event = failing_next_time_event; },
         false,
         {start, pre_switches, iteration, "  </GlobalIteration>", "  <final_step>",
          "    Computation of next time event failed.", "  </final_step>",
          "</GlobalEventIterations>"}},
        {"next time event in the past",
         [](zun_t* zun) { zun->model->ode_next_time_event = next_time_event_in_the_past; },
         false,
         {start, pre_switches, iteration, "  </GlobalIteration>", "  <final_step>",
          "    <NextTimeEventFailure category=\"error\">Failed to compute the next time event. "
          "The next time event was computed to " +
              value_t(t - 1.0) + " while the current time is " + value_t(t) +
              ".</NextTimeEventFailure>",
          "  </final_step>", "</GlobalEventIterations>"}},
        {"infinite next time event",
         [](zun_t* zun) { zun->model->ode_next_time_event = next_time_event_infinite; },
         false,
         {start, pre_switches, iteration, "  </GlobalIteration>", "  <final_step>",
          "    <NextTimeEventFailure category=\"error\">Failed to compute the next time event. "
          "The next time event was computed to <value name=\"t\">                           "
          "INF</value> while the current time is " +
              value_t(t) + ".</NextTimeEventFailure>",
          "  </final_step>", "</GlobalEventIterations>"}},
        {"re-entry for the second phase",
         [](zun_t* zun) {
             zun->nextTimeEvent = zun_time_event_t{1, 0, 0.5};
             zun->model->ode_next_time_event = next_time_event_phase_one_now;
             derivative_calls_until_failure = 4; /* entry, iteration, final step, re-entry */
             zun->model->ode_derivatives = derivatives_failing_at_count;
         },
         false,
         {start, pre_switches, iteration, "  </GlobalIteration>", "  <final_step>",
          "    <NextTimeEvent>A next time event is defined and computed to occur at " + value_t(t) +
              "</NextTimeEvent>",
          "  </final_step>", "  <vector name=\"post-switches\">" + logged(0.0) + "</vector>",
          "  Initial evaluation of the model equations during event iteration failed.",
          "  Failed to re-enter the event mode at the second time event.",
          "</GlobalEventIterations>"}},
    };
    for (const failure_case& c : cases) {
        runtime rt;
        ASSERT_EQ(rt.built, 0);
        zun_setup_experiment(rt.zun, 0, 0.0);
        rt.log_level() = 4;
        rt.initialize_and_settle();
        ASSERT_EQ(zun_set_time(rt.zun, t), 0);
        c.arm(rt.zun);
        rt.lines.clear();
        const int entered = zun_enter_event_mode(rt.zun);
        EXPECT_EQ(entered, c.entry_fails ? -1 : 0) << c.what;
        if (entered == 0) {
            zun_event_info_t info{};
            EXPECT_EQ(zun_event_iteration(rt.zun, 1, &info), -1) << c.what;
        }
        EXPECT_EQ(rt.lines, c.lines) << c.what;
        EXPECT_EQ(rt.zun->log->topindex, 0) << c.what;
    }
}

/* A new event clears what the importer passed in; the model's terminate request
 * and a state update of the dynamic state selection are reported when the event
 * ends. */
TEST(EventIteration, NewEventClearsTheInfoAndReportsTerminationAndStateUpdates) {
    runtime rt;
    ASSERT_EQ(rt.built, 0);
    zun_setup_experiment(rt.zun, 0, 0.0);
    rt.initialize_and_settle();
    ASSERT_EQ(zun_set_time(rt.zun, 0.5), 0);
    ASSERT_EQ(zun_enter_event_mode(rt.zun), 0);
    zun_event_info_t info{};
    info.state_values_changed = 1;
    info.nominals_of_states_changed = 1;
    info.state_value_references_changed = 1;
    info.next_event_time_defined = 1;
    info.next_event_time = 7.0;
    rt.zun->updated_states = 1;
    ASSERT_EQ(zun_event_iteration(rt.zun, 1, &info), 0);
    EXPECT_EQ(info.iteration_converged, 1);
    EXPECT_EQ(info.state_values_changed, 1); /* from the updated states */
    EXPECT_EQ(rt.zun->updated_states, 0);
    EXPECT_EQ(info.nominals_of_states_changed, 0);
    EXPECT_EQ(info.state_value_references_changed, 0);
    EXPECT_EQ(info.next_event_time_defined, 0);
    EXPECT_EQ(info.next_event_time, 0.0);
    EXPECT_EQ(info.terminate_simulation, 0);

    /* The model asks for termination during the iteration of the next event. */
    ASSERT_EQ(zun_set_time(rt.zun, 0.6), 0);
    ASSERT_EQ(zun_enter_event_mode(rt.zun), 0);
    rt.zun->model->ode_derivatives = [](zun_t* zun) {
        zun->model_terminate = 1;
        return model_ode_derivatives(zun);
    };
    info = zun_event_info_t{};
    ASSERT_EQ(zun_event_iteration(rt.zun, 1, &info), 0);
    EXPECT_EQ(info.iteration_converged, 1);
    EXPECT_EQ(info.state_values_changed, 0);
    EXPECT_EQ(info.terminate_simulation, 1);
}

/* Failures of continuous-time calls: a terminated model refuses time and states, a
 * failing evaluation of the event indicators is retried once, failing indicators
 * and delay sampling are reported. Each with its exact lines. */
TEST(ContinuousTime, FailuresReportTheirOwnMessages) {
    const std::string at_zero = value_t(0.0);
    struct failure_case {
        const char* what;
        void (*arm)(zun_t*);
        int (*call)(zun_t*);
        std::vector<std::string> lines;
    };
    const failure_case cases[] = {
        {"time of a terminated model",
         [](zun_t* zun) { zun->user_terminate = 1; },
         [](zun_t* zun) { return zun_set_time(zun, 1.0); },
         {"<CannotSetVariable category=\"error\">Cannot set time when the model is "
          "terminated</CannotSetVariable>"}},
        {"states of a terminated model",
         [](zun_t* zun) { zun->user_terminate = 1; },
         [](zun_t* zun) {
             const double x[2] = {0.5, 0.5};
             return zun_set_continuous_states(zun, x, 2);
         },
         {"<CannotSetVariable category=\"error\">Cannot set continuous states when the model is "
          "terminated</CannotSetVariable>"}},
        {"evaluation for the event indicators",
         [](zun_t* zun) {
             zun->model->ode_derivatives = failing;
             zun->recomputeVariables = 1;
         },
         [](zun_t* zun) {
             double r[1];
             return zun_get_event_indicators(zun, r, 1);
         },
         {"<Warning category=\"warning\">Evaluating the derivatives failed while evaluating the "
          "event indicators at " +
              at_zero + ", retrying with restored values.</Warning>",
          "<Error category=\"error\">Evaluating the derivatives failed while evaluating the event "
          "indicators at " +
              at_zero + "</Error>"}},
        {"event indicators",
         [](zun_t* zun) { zun->model->ode_event_indicators = failing_residuals; },
         [](zun_t* zun) {
             double r[1];
             return zun_get_event_indicators(zun, r, 1);
         },
         {"<EventIndicatorsEvaluationFailed category=\"error\">Error evaluating event "
          "indicators.</EventIndicatorsEvaluationFailed>"}},
        {"delay sampling after a step",
         [](zun_t* zun) { zun->sample_delay = failing; },
         [](zun_t* zun) {
             double triggered = -1.0;
             const int r = zun_completed_integrator_step(zun, &triggered);
             EXPECT_EQ(triggered, 0.0);
             return r;
         },
         {"Delay sampling after completed integrator step failed."}},
    };
    for (const failure_case& c : cases) {
        runtime rt;
        ASSERT_EQ(rt.built, 0);
        zun_setup_experiment(rt.zun, 0, 0.0);
        rt.log_level() = 4;
        rt.initialize_and_settle();
        c.arm(rt.zun);
        rt.lines.clear();
        EXPECT_EQ(c.call(rt.zun), -1) << c.what;
        EXPECT_EQ(rt.lines, c.lines) << c.what;
        EXPECT_EQ(rt.zun->log->topindex, 0) << c.what;
    }
}

/* At log level 6 the derivative read shows switches, Booleans and Integers in its
 * node; a failure that the retry does not cure closes the node before the error is
 * logged, so the error stands at the top level. The evaluation's own trace and the
 * rollback nodes are left out here. */
TEST(ContinuousTime, DerivativeReadNodeAtLevelSixAndTheErrorOutsideIt) {
    runtime rt;
    ASSERT_EQ(rt.built, 0);
    zun_setup_experiment(rt.zun, 0, 0.0);
    rt.initialize_and_settle();
    rt.log_level() = 6;
    rt.zun->model->ode_derivatives = failing;
    rt.zun->recomputeVariables = 1;
    rt.lines.clear();
    double dx[2];
    EXPECT_EQ(zun_get_derivatives(rt.zun, dx, 2), -1);
    EXPECT_EQ(rt.zun->recomputeVariables, 1);
    EXPECT_EQ(rt.zun->log->topindex, 0);

    std::vector<std::string> lines;
    int depth_skipped = 0;
    for (const std::string& line : rt.lines) {
        const std::string text = line.substr(line.find_first_not_of(' '));
        const bool opens = text.rfind("<EquationSolve>", 0) == 0 ||
                           text.rfind("<ResettingInternalVariables>", 0) == 0;
        const bool closes = text.rfind("</EquationSolve>", 0) == 0 ||
                            text.rfind("</ResettingInternalVariables>", 0) == 0;
        if (opens) ++depth_skipped;
        if (depth_skipped == 0) lines.push_back(line);
        if (closes) --depth_skipped;
    }
    const std::string t = value_t(0.0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "<GetDerivatives>Call to get derivatives at " + t + ".",
                         "  <vector name=\"switches\">" + logged(0.0) + "</vector>",
                         "  <vector name=\"booleans\"></vector>",
                         "  <vector name=\"integers\">" + logged(0.0) + "</vector>",
                         "  <Warning category=\"warning\">Evaluating the derivatives failed at " +
                             t + ", retrying with restored values.</Warning>",
                         "</GetDerivatives>",
                         "<Error category=\"error\">Evaluating the derivatives failed at " + t +
                             "</Error>"}));
}
